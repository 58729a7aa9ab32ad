# Starting the system's daemons inside a system test's sandbox, waiting
# until they serve, and looking at them from /proc. Source it after check.sh:
#
#   . /lib-test/daemons.sh
#   start_ubusd
#   start_daemon file /sbin/rpcd -t 1     # waits until `file` is on the bus
#   kill "$DAEMON_PID"

# How long a daemon may take to serve, in tenths of a second: far beyond a
# normal start, so that a loaded machine never fails a test.
DAEMON_WAIT_TRIES=${DAEMON_WAIT_TRIES:-300}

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
# background; sets UBUSD_PID. Waits until a lookup on the bus succeeds;
# ends the test when it never does.
start_ubusd() {
	mkdir -p /var/run/ubus
	/sbin/ubusd "$@" &
	UBUSD_PID=$!
	wait_for "$DAEMON_WAIT_TRIES" ubus list || { echo "ubusd did not start"; exit 1; }
}

# start_daemon OBJECT COMMAND...: runs COMMAND in the background and waits
# until the bus has OBJECT; sets DAEMON_PID. Ends the test when it does not.
start_daemon() {
	local object="$1"
	shift
	"$@" &
	DAEMON_PID=$!
	wait_for "$DAEMON_WAIT_TRIES" ubus list "$object" || { echo "$1 did not publish $object"; exit 1; }
}

# descriptors_of PID: how many descriptors the process holds open.
descriptors_of() {
	ls "/proc/$1/fd" | wc -l
}

# memory_kib PID FIELD: a size from the process's status in KiB, VmRSS for
# its resident memory now, VmHWM for the most it ever held.
memory_kib() {
	awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# children_of PID [STATE]: the process ids of PID's children, only those in
# STATE (Z for zombies) when given.
children_of() {
	local stat
	for stat in /proc/[0-9]*/stat; do
		awk -v ppid="$1" -v state="${2:-}" '$4 == ppid && (state == "" || $3 == state) { print $1 }' \
			"$stat" 2>/dev/null
	done
}
