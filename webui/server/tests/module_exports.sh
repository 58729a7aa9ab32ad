#!/bin/sh
# Each native module given exports its luaopen_* entry point and nothing
# else: helpers left visible could bind to another module's copy of the same
# name once both are loaded into one interpreter.
status=0
for module in "$@"; do
	# A module nm cannot read lists nothing and fails the entry check.
	symbols=$(nm -D --defined-only "$module" | awk '{ print $NF }')
	entry=$(printf '%s\n' "$symbols" | grep -c '^luaopen_')
	others=$(printf '%s\n' "$symbols" | grep -v '^luaopen_' | grep -v '^$')
	if [ "$entry" -ne 1 ]; then
		echo "$module: $entry luaopen_* entry points, want 1"
		status=1
	fi
	if [ -n "$others" ]; then
		echo "$module exports more than its entry point:"
		printf '  %s\n' $others
		status=1
	fi
done
exit "$status"
