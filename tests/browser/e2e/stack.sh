# stack.sh PORT: the whole web stack in the sandbox, in the namespace that
# routes-e2e made: the configuration, then ubusd, rpcd, netifd and uhttpd
# on 127.0.0.1:PORT. Runs until the sandbox is taken down.
port="$1"

wait_for() {
	local tries="$1"
	shift
	while ! "$@" >/dev/null 2>&1; do
		tries=$((tries - 1))
		[ "$tries" -gt 0 ] || { echo "stack: gave up waiting for: $*" >&2; exit 1; }
		sleep 0.1
	done
}

cp /test/network /etc/config/network
cp /test/rpcd /etc/config/rpcd
mkdir -p /var/run/ubus

/sbin/ubusd &
wait_for 50 test -S /var/run/ubus/ubus.sock
/sbin/rpcd -t 30 &
wait_for 50 ubus list file
/sbin/netifd &
wait_for 50 ubus list network.interface
/usr/sbin/uhttpd -p "127.0.0.1:$port" -h /www -x /cgi-bin -u /ubus &
wait
