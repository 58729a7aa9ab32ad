#!/bin/bash
# routes.sh: the Routes page's time from navigation to four filled tables,
# in headless Chromium against the whole stack. It borrows the browser
# tests' harness, their stack script and their packages (installing them
# when missing), in a network namespace of its own with documentation
# addresses, with those tests' own set-up. Prints one verdict line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
browser=$TARSINU_SOURCE/tests/browser
: "${TARSINU_SOURCE:?}" "${TARSINU_ROOTFS:?}"

"$browser/install" >/dev/null

. "$browser/e2e/namespace.sh"
stack_enter_namespace ROUTES_BENCH_IN_NETNS "$0" "$@"
stack_make_network
port=8080
stack_start "$port" quiet

NODE_PATH="$browser/node_modules" ROUTES_BENCH_URL="http://127.0.0.1:$port" ROUTES_BENCH_HARNESS="$browser/harness.js" \
	node "$here/routes_timing.js"
