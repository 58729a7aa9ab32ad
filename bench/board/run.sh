# Runs inside the sandbox for config_generate_bench. For each board it
# counts the processes one run starts and records the uci commands it sends,
# then times R runs of config_generate, R replays of the recorded uci
# commands (the store's own work without the generator's shell work) and R
# times as many uci processes that do nothing, between "mark" lines that the
# driver timestamps. Emptying the package files (a redirection, no process)
# is all a run needs to generate again.
R=${R:-20}

mkdir -p /tmp/sysinfo /etc/config /tmp/shim
mkdir -m 0700 /tmp/.uci
echo "rorode,rar225-outdoor-v1" >/tmp/sysinfo/board_name
echo "RO-Rode RAR225-Rororur v1" >/tmp/sysinfo/model

# A uci that appends each of its runs to a replay script (never timed).
cat >/tmp/shim/uci <<'SHIM'
#!/bin/sh
n=$(($(wc -l </tmp/replay.sh) + 1))
line=uci
for arg in "$@"; do
	line="$line '$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")'"
done
case " $* " in
*" batch "*)
	cat >"/tmp/replay.$n"
	line="$line <'/tmp/replay.$n'"
	;;
esac
echo "$line >/dev/null" >>/tmp/replay.sh
exec /sbin/uci "$@"
SHIM
chmod +x /tmp/shim/uci

empty_packages() {
	: >/etc/config/network
	: >/etc/config/system
}

pid_now() {
	sh -c 'echo $$'
}

for board in this large; do
	rm -f /etc/board.json
	[ "$board" = large ] && cp /bench/large.json /etc/board.json
	empty_packages
	config_generate >/dev/null 2>&1 # builds this board's description

	empty_packages
	rm -f /tmp/replay.*
	: >/tmp/replay.sh
	PATH=/tmp/shim:$PATH config_generate >/dev/null 2>&1
	set -- $(wc -l </tmp/replay.sh)
	uci_runs=$1

	empty_packages
	before=$(pid_now)
	config_generate >/dev/null 2>&1
	after=$(pid_now)
	echo "count $board $uci_runs $((after - before - 1))"

	i=0
	echo "mark start $board"
	while [ "$i" -lt "$R" ]; do
		empty_packages
		config_generate >/dev/null 2>&1
		i=$((i + 1))
	done
	echo "mark generated $board"

	i=0
	while [ "$i" -lt "$R" ]; do
		empty_packages
		. /tmp/replay.sh
		i=$((i + 1))
	done
	echo "mark replayed $board"

	i=0
	while [ "$i" -lt "$R" ]; do
		empty_packages
		j=0
		while [ "$j" -lt "$uci_runs" ]; do
			uci -q batch </dev/null >/dev/null 2>&1
			j=$((j + 1))
		done
		i=$((i + 1))
	done
	echo "mark baseline $board"
done
echo "runs $R"
