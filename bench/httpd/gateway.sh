# Inside the sandbox: the bus, rpcd with a root login that may call
# `session access`, uhttpd, then the timer.
. /lib-test/daemons.sh
cp /bench-httpd/rpcd.config /etc/config/rpcd
cp /bench-httpd/acl.json /usr/share/rpcd/acl.d/bench.json
start_ubusd
start_daemon session /sbin/rpcd
/usr/sbin/uhttpd -p 127.0.0.1:8080 &
wait_for 50 sh -c 'printf "GET / HTTP/1.0\r\n\r\n" | nc -w 2 127.0.0.1 8080 | grep -q "^HTTP/1.1"' ||
	{ echo "gateway bench: uhttpd did not start" >&2; exit 1; }
/bench/httpd_gateway_timer
