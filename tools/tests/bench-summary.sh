#!/bin/bash
# bench-summary on a log as `ctest -V -L bench` writes it: verdict lines
# of two benchmarks (named by their "Start N:" lines), one printed by hand
# without a prefix, one with a carriage return, and lines that only look
# like verdicts.
set -euo pipefail
summary="$(dirname "$0")/../bench-summary"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf '%s\n' \
	'test 3' \
	'    Start 3: bus_bench' \
	'3: Test command: /build/bin/bus_bench' \
	'3: verdict | ubus / D-Bus, 1 caller | 1.94x | >= 2x | missed' \
	'3:   ubus + libubus    18931' \
	'3: verdict | ubusd resident memory | 3864 KiB | < 4096 KiB | met' \
	'1/2 Test #3: bus_bench ........   Passed    12.11 sec' \
	'    Start 12: loader_bench' \
	$'12: verdict | loader code and texts | 7148 bytes | <= 8192 bytes | met\r' \
	'12: verdict | instructions per byte | 50.00 | - | reported' \
	'12: verdict | a line cut short | 1.00x' \
	'12: no verdict | a | b | c | met' \
	'verdict | by hand | 0.50x | >= 0.4x | met' >"$dir/log"

cat >"$dir/expected" <<'TABLE'

=== benchmark summary: 3 met, 1 missed, 1 reported, 1 malformed ===
benchmark     measured                  figure      target         verdict
------------  ------------------------  ----------  -------------  ---------
bus_bench     ubus / D-Bus, 1 caller    1.94x       >= 2x          missed
bus_bench     ubusd resident memory     3864 KiB    < 4096 KiB     met
loader_bench  loader code and texts     7148 bytes  <= 8192 bytes  met
loader_bench  instructions per byte     50.00       -              reported
loader_bench  a line cut short | 1.00x                             malformed
-             by hand                   0.50x       >= 0.4x        met
TABLE
"$summary" "$dir/log" >"$dir/actual"
status=0
diff -u "$dir/expected" "$dir/actual" || status=1
exit "$status"
