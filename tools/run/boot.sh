# boot.sh HOST_PORT: the user space of `make run`, inside the sandbox under
# BusyBox ash. What the early init and the boot script would do, then the
# services, each waited for until it answers, then the console shell (or,
# without a terminal, a wait until the run is stopped). Status 0 when the
# console is left, 1 when a service does not come up.
host_port="$1"

# Long enough for a loaded machine, short enough that a fault shows.
DEADLINE_TRIES=300 # of 0.1 s

# await WHAT COMMAND...: retries COMMAND until it succeeds; ends the run
# when it never does.
await() {
	local what="$1" tries="$DEADLINE_TRIES"
	shift
	until "$@" >/dev/null 2>&1; do
		tries=$((tries - 1))
		if [ "$tries" -le 0 ]; then
			echo "run-firmware: $what did not come up within $((DEADLINE_TRIES / 10)) s" >&2
			exit 1
		fi
		sleep 0.1
	done
}

mkdir -p /tmp/sysinfo /var/run/ubus /var/log /var/lock /var/state /var/tmp
mkdir -m 0700 -p /tmp/.uci
echo "rorode,rar225-outdoor-v1" >/tmp/sysinfo/board_name
echo "RO-Rode RAR225-Rororur v1" >/tmp/sysinfo/model

# The demo network stands in for the generated one, so the generator
# writes only the system package.
cp /run-firmware/network /etc/config/network
/bin/config_generate >/dev/null && echo "config_generate: done"
for p in network system; do
	echo "--- /etc/config/$p"
	cat "/etc/config/$p"
done

/sbin/ubusd &
await "the bus (ubusd)" ubus list
# The web server waits for a forwarded call a little longer than the RPC
# daemon lets a command run, so a long command gets the daemon's own answer.
command_timeout=$(uci -q get rpcd.@rpcd[0].timeout || echo 30)
/sbin/rpcd -t "$command_timeout" &
await "the RPC daemon (rpcd)" ubus list file
/sbin/netifd &
await "the network manager (netifd)" ubus list network.interface
/usr/sbin/uhttpd -p 127.0.0.1:80 -h /www -x /cgi-bin -u /ubus -T "$command_timeout" &
await "the web server (uhttpd)" wget -q -O /dev/null http://127.0.0.1/luci-static/resources/luci.js
echo "--- bus objects"
ubus list

cat <<EOF

The firmware's user space runs in its own network namespace, with the demo
network above (lan on br-lan, wan on eth1).
Web interface: http://127.0.0.1:$host_port/cgi-bin/luci/ (user root, empty password);
Status > Routes names each neighbour and route with its interface.
EOF

if [ -t 0 ]; then
	cat <<'EOF'
Console shell of the sandbox (ubus, uci, ip and the rest of BusyBox).
Leave it with exit, Ctrl-D or Ctrl-C: that stops everything.

EOF
	cat >/tmp/console.rc <<'EOF'
trap 'exit 0' INT
PS1='tarsinu:\w# '
EOF
	ENV=/tmp/console.rc /bin/sh -i
else
	echo "No terminal, so no console: it runs until stopped (Ctrl-C, or SIGTERM to run-firmware)."
	wait
fi
exit 0
