# Abuse from one client never holds up another: slow heads, many
# connections, pipelining without reading, huge batches, programs that
# never answer, a bus daemon that stops answering. Throughout, a probe on another loopback address is
# answered in under a second; the server's memory stays below 64 MiB and
# its descriptors come back to their idle count.
. /test/common.sh
install_www
head -c 1048576 /dev/zero > /www/big.bin
head -c 200000 /dev/zero | tr '\0' 'a' > /www/read.txt
cp /test/fixtures/rpcd.config /etc/config/rpcd
cp /test/fixtures/acl.d/*.json /usr/share/rpcd/acl.d/
start_ubusd
start_daemon session /sbin/rpcd -t 1
start_httpd -t 1 -T 1
ROOT=$(login root "")
NULL=00000000000000000000000000000000
MEMORY_LIMIT_KB=65536

IDLE_FDS=$(descriptors)

# peak_kb: the most memory the server has held so far.
peak_kb() {
	memory_kib "$HTTPD_PID" VmHWM
}

# probe SECONDS: the probe from 127.0.0.2 for that long.
probe() {
	"$HTTP_TOOL" -b 127.0.0.2 -p "$PORT" -t "$1" probe /index.html
}

check_memory_and_descriptors() {
	check "memory below 64 MiB ($(peak_kb) kB at most)" test "$(peak_kb)" -lt "$MEMORY_LIMIT_KB"
	check "descriptors back to $IDLE_FDS" wait_for 100 idle_again
}

abuse_slow_connections_leave_room_for_others() {
	"$HTTP_TOOL" -b 127.0.0.1 -p "$PORT" -t 14 slow 1100 > /tmp/slow.out &
	local slow=$!
	wait_for 100 grep -q '^open' /tmp/slow.out
	check "probe answered beside 1,100 slow connections" probe 4
	check "one address holds its share" test "$(descriptors)" -ge $((IDLE_FDS + 128))
	check "and no more" test "$(descriptors)" -le $((IDLE_FDS + 128))
	check_eq "its connections over the share are told so" 503 \
		"$(exchange -t 5 1 'GET / HTTP/1.0\r\n\r\n' 2>/dev/null | head -n 1 | cut -d ' ' -f 2)"
	local r
	r=$("$HTTP_TOOL" -b 127.0.0.3 -p "$PORT" -t 15 exchange 1 'GET / HTTP/1.1\r\nHost: a\r\n')
	check_eq "a head that never ends" "HTTP/1.1 408 Request Timeout" "$(status_line "$r")"
	kill "$slow" 2>/dev/null
	wait "$slow" 2>/dev/null
	check_memory_and_descriptors
}

# A server held to three connections: idle kept-alive ones make room, ones
# in the middle of a request do not.
abuse_connection_limit_in_all() {
	/usr/sbin/uhttpd -p 127.0.0.1:8090 -n 3 &
	local small=$!
	wait_for 50 sh -c 'printf "GET / HTTP/1.0\r\n\r\n" | nc -w 2 127.0.0.1 8090 | grep -q "^HTTP/1.1 200"'
	local idle="" i
	for i in 1 2 3; do
		"$HTTP_TOOL" -p 8090 -t 30 exchange 1 '' > /dev/null &
		idle="$idle $!"
	done
	wait_for 50 test "$(ls /proc/$small/fd | wc -l)" -ge "$((IDLE_FDS + 3))"
	local r
	r=$("$HTTP_TOOL" -b 127.0.0.2 -p 8090 -t 5 exchange 1 'GET / HTTP/1.0\r\n\r\n')
	check_eq "an idle connection makes room" "HTTP/1.1 200 OK" "$(status_line "$r")"
	"$HTTP_TOOL" -p 8090 -t 20 slow 3 > /tmp/busy.out &
	local busy=$!
	wait_for 50 grep -q '^open' /tmp/busy.out
	wait_for 50 sh -c '! ps -o args | grep -q "[e]xchange 1 $"'
	r=$("$HTTP_TOOL" -b 127.0.0.2 -p 8090 -t 5 exchange 1 'GET / HTTP/1.0\r\n\r\n')
	check_eq "requests under way keep their places" "HTTP/1.1 503 Service Unavailable" "$(status_line "$r")"
	kill "$busy" "$small" $idle 2>/dev/null
	wait "$busy" "$small" 2>/dev/null
}

abuse_pipelining_without_reading() {
	"$HTTP_TOOL" -p "$PORT" -t 4 pipeline /big.bin > /tmp/pipeline.out &
	local flood=$!
	check "probe answered beside a client that never reads" probe 4
	wait "$flood"
	check_match "the flood ran" 'sent *' "$(cat /tmp/pipeline.out)"
	check_memory_and_descriptors
}

# batch COUNT ELEMENT: a JSON array of COUNT copies of ELEMENT.
batch() {
	awk -v n="$1" -v e="$2" 'BEGIN { printf "["; for (i = 0; i < n; i++) printf "%s%s", (i ? "," : ""), e; printf "]" }'
}

abuse_gateway_batches() {
	local list='{"jsonrpc":"2.0","id":1,"method":"list"}'
	local denied="{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"call\",\"params\":[\"$NULL\",\"file\",\"exec\",{}]}"
	batch 24000 "$list" > /tmp/lists.json
	batch 6622 "$denied" > /tmp/calls.json
	(for f in lists calls lists calls; do
		wget -q -O - --post-file "/tmp/$f.json" "$BASE/ubus/"
		echo
	done > /tmp/batches.out) &
	local batches=$!
	check "probe answered beside 1 MiB batches" probe 3
	wait "$batches"
	check_eq "too many requests in a batch" 4 \
		"$(grep -c '^{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}}$' /tmp/batches.out)"

	local r
	r=$(rpc "$(batch 128 "$list")")
	check_eq "a batch at the limit is answered whole" 128 "$(printf '%s' "$r" | grep -o '"id":1,"result"' | wc -l)"
	r=$(rpc "$(batch 128 "$denied")")
	check_eq "each of its calls checked" 128 "$(printf '%s' "$r" | grep -o '"code":-32002' | wc -l)"
	local read="{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"call\",\"params\":[\"$ROOT\",\"file\",\"read\",{\"path\":\"/www/read.txt\"}]}"
	r=$(rpc "$(batch 40 "$read")")
	check "answers held to 4 MiB" test "${#r}" -le $((4 * 1048576 + 200))
	check_match "the first answers whole" '\[{"jsonrpc":"2.0","id":3,"result":\[0,{"data":"aaa*' "$r"
	check_match "the rest an error" '*{"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"Internal error"}}\]' "$r"
	check_memory_and_descriptors
}

abuse_programs_out_of_time() {
	local r
	r=$(raw 'GET /cgi-bin/slow HTTP/1.0\r\n\r\n')
	check_eq "no answer in time" "HTTP/1.1 504 Gateway Timeout" "$(status_line "$r")"
	r=$(exchange -t 10 1 'GET /cgi-bin/stream HTTP/1.1\r\nHost: a\r\n\r\n')
	check_match "an answer begun is cut off" "HTTP/1.1 200 OK*tick*" "$r"
	check_fails "without its last chunk" sh -c 'printf "%s\n" "$1" | tr -d "\r" | grep -qx 0' _ "$r"
	check "the program is gone" wait_for 50 not_running /www/cgi-bin/stream
	check "so is the one that never answered" wait_for 50 not_running /www/cgi-bin/slow
	r=$(raw 'GET /cgi-bin/forks HTTP/1.0\r\n\r\n')
	check_eq "a program with a helper out of time" "HTTP/1.1 504 Gateway Timeout" "$(status_line "$r")"
	check "its helper is stopped with it" wait_for 50 not_running "sleep 271"
	check_memory_and_descriptors
}

abuse_gateway_waits_for_the_daemon() {
	local r
	r=$(rpc "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"call\",\"params\":[\"$ROOT\",\"file\",\"exec\",{\"command\":\"/bin/sleep\",\"params\":[\"3\"]}]}")
	check_match "a command over the daemon's time gets the daemon's answer" '{"jsonrpc":"2.0","id":9,"result":\[*' "$r"
}

# A stopped bus daemon holds up the gateway's callers only: the look-ups
# and calls they wait for are the loop's, and are answered once it goes on,
# or -32000 once a look-up has waited 10 s.
abuse_a_stalled_bus() {
	local list='{"jsonrpc":"2.0","id":7,"method":"list","params":["ses*"]}'
	local get="{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"call\",\"params\":[\"$ROOT\",\"session\",\"get\",{}]}"
	check_match "the gateway serves" '*"result":\[0,*' "$(rpc "$get")"
	kill -STOP "$UBUSD_PID"
	rpc "$list" > /tmp/stalled-list.out &
	local lister=$!
	rpc "$get" > /tmp/stalled-call.out &
	local caller=$!
	check "probe answered while the bus is stopped" probe 2
	check "the list waits" kill -0 "$lister"
	check "the call waits" kill -0 "$caller"
	kill -CONT "$UBUSD_PID"
	wait "$lister"
	wait "$caller"
	check_match "the list answered once the bus goes on" '{"jsonrpc":"2.0","id":7,"result":{"session":{*' \
		"$(cat /tmp/stalled-list.out)"
	check_match "so is the call" '{"jsonrpc":"2.0","id":8,"result":\[0,{"values":{*' "$(cat /tmp/stalled-call.out)"

	kill -STOP "$UBUSD_PID"
	local r
	r=$(rpc "$list")
	kill -CONT "$UBUSD_PID"
	check_eq "a look-up left unanswered" '{"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"Object not found"}}' "$r"
	check_match "the bus serves again" '*"result":{"session":{*' "$(rpc "$list")"
	check_memory_and_descriptors
}

abuse_slow_connections_leave_room_for_others
abuse_connection_limit_in_all
abuse_pipelining_without_reading
abuse_gateway_batches
abuse_programs_out_of_time
abuse_gateway_waits_for_the_daemon
abuse_a_stalled_bus
finish
