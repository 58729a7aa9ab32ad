# The command line: another document root, other prefixes, another bus
# socket, a bus that comes up after the web server, and refusals.
. /test/common.sh
SOCK=/tmp/alt/bus.sock

alt_session_ready() {
	ubus -s "$SOCK" call session access \
		'{"ubus_rpc_session":"00000000000000000000000000000000","object":"x","function":"y"}'
}

options_other_root_and_prefixes() {
	mkdir -p /srv/site/scripts /tmp/alt
	cp /test/fixtures/www/index.html /srv/site/
	cp /test/fixtures/www/cgi-bin/env /srv/site/scripts/
	chmod 0755 /srv/site/scripts/env
	start_httpd -h /srv/site/ -x /scripts -u /rpc -s "$SOCK"

	check_eq "document root" "$(cat /srv/site/index.html)" "$(wget -q -O - "$BASE/")"
	check_eq "CGI prefix" "/scripts/env" \
		"$(wget -q -O - "$BASE/scripts/env/x" | sed -n 's/^SCRIPT_NAME=//p')"
	check_eq "default prefixes are plain paths now" "HTTP/1.1 404 Not Found" \
		"$(status_line "$(raw 'POST /ubus/ HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}')")"
	check_eq "gateway before the bus is up" '{"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Object not found"}}' \
		"$(wget -q -O - --post-data '{"jsonrpc":"2.0","id":1,"method":"call","params":["x","session","get",{}]}' "$BASE/rpc")"

	/sbin/ubusd -s "$SOCK" &
	wait_for 50 test -S "$SOCK" || { echo "ubusd did not start"; exit 1; }
	/sbin/rpcd -s "$SOCK" &
	wait_for 50 alt_session_ready || { echo "rpcd did not start"; exit 1; }
	local sid
	sid=$(ubus -s "$SOCK" call session login '{"username":"root","password":""}' |
		sed -n 's/.*"ubus_rpc_session": *"\([^"]*\)".*/\1/p')
	check_match "gateway on the other socket once the bus is up" '*"result":\[0,{"code":0*' \
		"$(wget -q -O - --post-data "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"call\",\"params\":[\"$sid\",\"file\",\"exec\",{\"command\":\"/sbin/ip\",\"params\":[\"-4\",\"neigh\",\"show\"]}]}" "$BASE/rpc/")"
}

options_refusals() {
	check_fails "no port" /usr/sbin/uhttpd -h /www 2>/dev/null
	check_fails "bad port" /usr/sbin/uhttpd -p 70000 2>/dev/null
	check_fails "bad prefix" /usr/sbin/uhttpd -p 8081 -x relative 2>/dev/null
	check_match "port in use" "Unable to listen on 127.0.0.1:$PORT*" \
		"$(/usr/sbin/uhttpd -p "127.0.0.1:$PORT" 2>&1)"
}

options_other_root_and_prefixes
options_refusals
finish
