#!/bin/sh
# run.sh SCRIPT [SANDBOX OPTION]...: runs tests/board/SCRIPT under BusyBox ash
# in a throw-away copy of the staged root, with this folder at /test and the
# assertion library at /lib-test.
set -eu
script=$1
shift
exec "$TARSINU_SOURCE/tools/sandbox" --root "$TARSINU_ROOTFS" "$@" \
	--ro-bind "$TARSINU_SOURCE/tests/lib" /lib-test \
	--ro-bind "$TARSINU_SOURCE/tests/board" /test \
	-- /bin/sh "/test/$script"
