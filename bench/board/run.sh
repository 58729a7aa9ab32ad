# Runs inside the sandbox for config_generate_bench. For each board it
# counts the processes one run starts and records the uci commands it sends,
# then, R times in turn, times one run of config_generate, one replay of the
# recorded uci commands (the store's own work without the generator's shell
# work) and as many uci processes that do nothing, between "mark" lines that
# the driver timestamps. Emptying the package files (a redirection, no process)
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
	# Process ids count up in the sandbox's own namespace; the probe
	# after the run takes one of its own.
	before=$(sh -c 'echo $$')
	config_generate >/dev/null 2>&1
	after=$(sh -c 'echo $$')
	echo "count $board $uci_runs $((after - before - 1))"

	# The three kinds of run take turns, so that a change in the machine's
	# load during the benchmark weighs on all of them alike.
	i=0
	while [ "$i" -lt "$R" ]; do
		empty_packages
		echo "mark start $board"
		config_generate >/dev/null 2>&1
		echo "mark generated $board"
		empty_packages
		. /tmp/replay.sh
		echo "mark replayed $board"
		empty_packages
		j=0
		while [ "$j" -lt "$uci_runs" ]; do
			uci -q batch </dev/null >/dev/null 2>&1
			j=$((j + 1))
		done
		echo "mark baseline $board"
		i=$((i + 1))
	done
done
echo "runs $R"
