# Starting the system's daemons inside a system test's sandbox, and waiting
# until they serve. Source it after check.sh:
#
#   . /lib-test/daemons.sh
#   start_ubusd
#   start_daemon file /sbin/rpcd -t 1     # waits until `file` is on the bus
#   kill "$DAEMON_PID"

# wait_for TRIES COMMAND...: retries COMMAND every 0.1 s, TRIES times at
# most; fails when it never succeeded.
wait_for() {
	local tries="$1"
	shift
	while ! "$@" >/dev/null 2>&1; do
		tries=$((tries - 1))
		[ "$tries" -gt 0 ] || return 1
		sleep 0.1
	done
}

# start_ubusd [OPTIONS...]: the bus daemon on its usual socket, in the
# background; sets UBUSD_PID. Ends the test when it does not come up.
start_ubusd() {
	mkdir -p /var/run/ubus
	/sbin/ubusd "$@" &
	UBUSD_PID=$!
	wait_for 50 test -S /var/run/ubus/ubus.sock || { echo "ubusd did not start"; exit 1; }
}

# start_daemon OBJECT COMMAND...: runs COMMAND in the background and waits
# until the bus has OBJECT; sets DAEMON_PID. Ends the test when it does not.
start_daemon() {
	local object="$1"
	shift
	"$@" &
	DAEMON_PID=$!
	wait_for 50 ubus list "$object" || { echo "$1 did not publish $object"; exit 1; }
}
