# The JSON-RPC gateway under /ubus: access checks through rpcd's sessions,
# forwarding with the session argument, batches, and a loop that never
# waits for the callee.
. /test/common.sh
install_www
cp /test/fixtures/rpcd.config /etc/config/rpcd
cp /test/fixtures/acl.d/*.json /usr/share/rpcd/acl.d/
start_ubusd
start_rpcd
start_httpd

ROOT=$(login root "")
VIEWER=$(login viewer "")
NULL=00000000000000000000000000000000

# request ID SESSION OBJECT METHOD ARGS: one call request.
request() {
	printf '{"jsonrpc":"2.0","id":%s,"method":"call","params":["%s","%s","%s",%s]}' "$1" "$2" "$3" "$4" "$5"
}

error_of() {
	printf '{"jsonrpc":"2.0","id":%s,"error":{"code":%s,"message":"%s"}}' "$1" "$2" "$3"
}

gateway_forwards_with_the_session() {
	local r
	check_match "root session" "????????????????????????????????" "$ROOT"
	check_match "viewer session" "????????????????????????????????" "$VIEWER"
	r=$(rpc "$(request 1 "$ROOT" session get '{}')")
	check_match "the callee sees the caller's session" '{"jsonrpc":"2.0","id":1,"result":\[0,{"values":{*"username":"root"*}}\]}' "$r"
	r=$(rpc "$(request 2 "$VIEWER" session get '{}')")
	check_match "each session its own" '*"username":"viewer"*' "$r"
	r=$(rpc "$(request 3 "$ROOT" file exec '{"command":"/sbin/ip","params":["-4","route","show","table","all"]}')")
	check_match "command output" '{"jsonrpc":"2.0","id":3,"result":\[0,{"code":0,"stdout":"*"}\]}' "$r"
	r=$(rpc "$(request '"x"' "$ROOT" file exec '{"command":"/bin/false"}')")
	check_eq "bus status without data" '{"jsonrpc":"2.0","id":"x","result":[6]}' "$r"
}

gateway_refusals() {
	check_eq "no ubus right" "$(error_of 1 -32002 'Access denied')" \
		"$(rpc "$(request 1 "$VIEWER" file exec '{"command":"/sbin/ip"}')")"
	check_eq "null session" "$(error_of 1 -32002 'Access denied')" \
		"$(rpc "$(request 1 "$NULL" session get '{}')")"
	check_eq "unknown session" "$(error_of 1 -32002 'Access denied')" \
		"$(rpc "$(request 1 0123456789abcdef0123456789abcdef session get '{}')")"
	check_eq "granted but not on the bus" "$(error_of 1 -32000 'Object not found')" \
		"$(rpc "$(request 1 "$ROOT" httpd.absent call '{}')")"
	check_eq "a pattern is no object name" "$(error_of 1 -32000 'Object not found')" \
		"$(rpc "$(request 1 "$VIEWER" 'sess*' get '{}')")"
	check_eq "session named by the caller" "$(error_of 1 -32602 'Invalid parameters')" \
		"$(rpc "$(request 1 "$VIEWER" session get "{\"ubus_rpc_session\":\"$ROOT\"}")")"
	check_eq "not JSON" "$(error_of null -32700 'Parse error')" "$(rpc '{"jsonrpc":')"
	check_eq "not a request" "$(error_of null -32600 'Invalid request')" "$(rpc '"call"')"
	check_eq "unknown method" "$(error_of 5 -32601 'Method not found')" \
		"$(rpc '{"jsonrpc":"2.0","id":5,"method":"exec","params":[]}')"
	check_eq "empty batch" "$(error_of null -32600 'Invalid request')" "$(rpc '[]')"
	local r
	r=$(raw 'GET /ubus/ HTTP/1.0\r\n\r\n')
	check_eq "only POST" "HTTP/1.1 405 Method Not Allowed" "$(status_line "$r")"
}

gateway_batch_answers_in_order() {
	local r
	r=$(rpc "[$(request 1 "$ROOT" session get '{}'),{\"jsonrpc\":\"2.0\",\"id\":2},$(request 3 "$VIEWER" file exec '{}'),$(request 4 "$ROOT" file exec '{"command":"/sbin/ip","params":["-6","neigh","show"]}')]")
	check_match "batch of four" "\[{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\[0,{*}\]},$(error_of 2 -32600 'Invalid request'),$(error_of 3 -32002 'Access denied'),{\"jsonrpc\":\"2.0\",\"id\":4,\"result\":\[0,{\"code\":0*}\]}\]" "$r"
	check_eq "reply is JSON" "application/json" "$(header Content-Type "$(raw "POST /ubus/ HTTP/1.0\r\nContent-Length: 2\r\n\r\n[]")")"
}

gateway_list() {
	local r
	r=$(rpc '{"jsonrpc":"2.0","id":1,"method":"list","params":["ses*"]}')
	check_match "signatures" '{"jsonrpc":"2.0","id":1,"result":{"session":{*"access":{"ubus_rpc_session":"string","scope":"string","object":"string","function":"string"}*}}}' "$r"
	r=$(rpc '{"jsonrpc":"2.0","id":1,"method":"list"}')
	check_match "every object" '*"file":{*"session":{*' "$r"
}

gateway_waits_for_nobody() {
	rm -f /tmp/slow.out
	(rpc "$(request 9 "$ROOT" file exec '{"command":"/bin/sleep","params":["3"]}')" > /tmp/slow.part &&
		mv /tmp/slow.part /tmp/slow.out) &
	local slow=$!
	wait_for 30 running "sleep 3"
	check_match "other calls answered meanwhile" '*"username":"root"*' "$(rpc "$(request 1 "$ROOT" session get '{}')")"
	check_eq "files served meanwhile" "$(cat /www/app.js)" "$(wget -q -O - "$BASE/app.js")"
	check_fails "slow call still running" test -e /tmp/slow.out
	wait "$slow"
	check_match "slow call answered" '{"jsonrpc":"2.0","id":9,"result":\[0,{"code":0*' "$(cat /tmp/slow.out)"

	timeout 1 wget -q -O /dev/null --post-data "$(request 9 "$ROOT" file exec '{"command":"/bin/sleep","params":["3"]}')" "$BASE/ubus/"
	check "server answers after a caller left mid-call" answers
	wait_for 40 not_running "sleep 3"
	check_match "gateway still works" '*"username":"root"*' "$(rpc "$(request 1 "$ROOT" session get '{}')")"
}

gateway_survives_a_bus_restart() {
	kill "$RPCD_PID" "$UBUSD_PID"
	wait "$RPCD_PID" "$UBUSD_PID" 2>/dev/null
	check_eq "no bus" "$(error_of 1 -32000 'Object not found')" "$(rpc "$(request 1 "$ROOT" session get '{}')")"
	rm -f /var/run/ubus/ubus.sock
	start_ubusd
	start_rpcd
	ROOT=$(login root "")
	check_match "bus back" '*"username":"root"*' "$(rpc "$(request 1 "$ROOT" session get '{}')")"
}

gateway_forwards_with_the_session
gateway_refusals
gateway_batch_answers_in_order
gateway_list
gateway_waits_for_nobody
gateway_survives_a_bus_restart
finish
