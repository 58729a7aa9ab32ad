# CGI programs under /cgi-bin: their variables and input, their header
# block, streamed output, and the loop staying free while one runs.
. /test/common.sh
install_www
start_httpd

var() {
	printf '%s\n' "$2" | tr -d '\r' | sed -n "s/^$1=//p" | head -n 1
}

cgi_variables_and_input() {
	local r
	r=$(raw 'POST /cgi-bin/env/admin/status/routes?a=1&b=2 HTTP/1.1\r\nHost: x\r\nCookie: sysauth=abc\r\nX-Test: yes\r\nProxy: http://192.0.2.9/\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 27\r\nConnection: close\r\n\r\nluci_username=root&x=y+z%21')
	check_eq "status" "HTTP/1.1 200 OK" "$(status_line "$r")"
	check_eq "GATEWAY_INTERFACE" "CGI/1.1" "$(var GATEWAY_INTERFACE "$r")"
	check_eq "REQUEST_METHOD" "POST" "$(var REQUEST_METHOD "$r")"
	check_eq "SCRIPT_NAME" "/cgi-bin/env" "$(var SCRIPT_NAME "$r")"
	check_eq "PATH_INFO" "/admin/status/routes" "$(var PATH_INFO "$r")"
	check_eq "QUERY_STRING" "a=1&b=2" "$(var QUERY_STRING "$r")"
	check_eq "CONTENT_LENGTH" "27" "$(var CONTENT_LENGTH "$r")"
	check_eq "CONTENT_TYPE" "application/x-www-form-urlencoded" "$(var CONTENT_TYPE "$r")"
	check_eq "HTTP_COOKIE" "sysauth=abc" "$(var HTTP_COOKIE "$r")"
	check_eq "other headers" "yes" "$(var HTTP_X_TEST "$r")"
	check_eq "REMOTE_ADDR" "127.0.0.1" "$(var REMOTE_ADDR "$r")"
	check_eq "SERVER_PORT" "$PORT" "$(var SERVER_PORT "$r")"
	check_eq "REQUEST_URI" "/cgi-bin/env/admin/status/routes?a=1&b=2" "$(var REQUEST_URI "$r")"
	check_eq "body on standard input" "luci_username=root&x=y+z%21" "$(var stdin "$r")"
	check_eq "no proxy setting from a request header" "" "$(var HTTP_PROXY "$r")"
	r=$(raw 'GET /cgi-bin/env HTTP/1.0\r\n\r\n')
	check_eq "no PATH_INFO without a rest" "unset" "$(var PATH_INFO "$r")"
	check_eq "no CONTENT_LENGTH for a GET" "unset" "$(var CONTENT_LENGTH "$r")"
	check_eq "empty standard input" "" "$(var stdin "$r")"
}

cgi_body_after_continue() {
	local r
	r=$(exchange 1 'POST /cgi-bin/env HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 5\r\nConnection: close\r\n\r\n' hello)
	check_eq "told to go on" "HTTP/1.1 100 Continue" "$(status_line "$r")"
	check_eq "then answered" 1 "$(count_of '^HTTP/1.1 200 OK' "$r")"
	check_eq "body arrived" "hello" "$(var stdin "$r")"
}

cgi_oversized_post_refused() {
	check_eq "body over the limit" "HTTP/1.1 413 Payload Too Large" \
		"$(status_line "$(raw 'POST /cgi-bin/env HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n')")"
	check_eq "body at the limit" "1048576" \
		"$(head -c 1048576 /dev/zero | tr '\0' 'a' | wget -q -O - --post-file /dev/stdin "$BASE/cgi-bin/env" | sed -n 's/^CONTENT_LENGTH=//p')"
	head -c 1048576 /dev/zero > /tmp/post
	local r
	r=$(printf 'POST /cgi-bin/login-required HTTP/1.0\r\nContent-Length: 1048576\r\n\r\n' | cat - /tmp/post | nc -w 3 127.0.0.1 "$PORT")
	check_eq "program that leaves its input unread" "HTTP/1.1 403 Forbidden" "$(status_line "$r")"
	check "server still answers" answers
}

cgi_header_block() {
	local r
	r=$(raw 'GET /cgi-bin/login-required HTTP/1.0\r\n\r\n')
	check_eq "status from the program" "HTTP/1.1 403 Forbidden" "$(status_line "$r")"
	check_eq "headers passed on" "yes" "$(header X-LuCI-Login-Required "$r")"
	check_eq "no Status header sent" "" "$(header Status "$r")"
	check_eq "body after the block" "<form>login</form>" "$(body "$r")"
	r=$(raw 'GET /cgi-bin/redirect HTTP/1.0\r\n\r\n')
	check_eq "Location alone redirects" "HTTP/1.1 302 Found" "$(status_line "$r")"
	check_eq "the Location" "/cgi-bin/env" "$(header Location "$r")"
	check_eq "program without a header block" "HTTP/1.1 502 Bad Gateway" \
		"$(status_line "$(raw 'GET /cgi-bin/no-header HTTP/1.0\r\n\r\n')")"
}

cgi_programs_that_cannot_run() {
	check_eq "missing program" "HTTP/1.1 404 Not Found" \
		"$(status_line "$(raw 'GET /cgi-bin/nope HTTP/1.0\r\n\r\n')")"
	check_eq "program without execute bit" "HTTP/1.1 403 Forbidden" \
		"$(status_line "$(raw 'GET /cgi-bin/not-executable HTTP/1.0\r\n\r\n')")"
	check_eq "the prefix itself" "HTTP/1.1 403 Forbidden" \
		"$(status_line "$(raw 'GET /cgi-bin/ HTTP/1.0\r\n\r\n')")"
	printf '#!/nonexistent/interpreter\n' > /www/cgi-bin/broken
	chmod 0755 /www/cgi-bin/broken
	check_eq "program that fails to start" "HTTP/1.1 500 Internal Server Error" \
		"$(status_line "$(raw 'GET /cgi-bin/broken HTTP/1.0\r\n\r\n')")"
}

cgi_output_streams_chunked_on_a_kept_connection() {
	local r
	r=$(exchange 2 'GET /cgi-bin/env HTTP/1.1\r\nHost: a\r\n\r\nGET /app.js HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n')
	check_eq "CGI answer is chunked" "chunked" "$(header Transfer-Encoding "$r")"
	check_eq "next request on the same connection" 2 "$(count_of '^HTTP/1.1 200' "$r")"
	check "last chunk sent" sh -c 'printf "%s\n" "$1" | tr -d "\r" | grep -qx 0' _ "$r"
	wget -q -O /tmp/big.got "$BASE/cgi-bin/big"
	check_eq "large output intact" "2097156" "$(wc -c < /tmp/big.got | tr -d ' ')"
	check_eq "large output ends right" "end" "$(tail -c 4 /tmp/big.got)"
}

cgi_slow_program_does_not_hold_up_others() {
	rm -f /tmp/slow.out
	(wget -q -O /tmp/slow.part "$BASE/cgi-bin/slow" && mv /tmp/slow.part /tmp/slow.out) &
	local slow=$!
	wait_for 30 running /www/cgi-bin/slow
	check_eq "file served meanwhile" "$(cat /www/app.js)" "$(wget -q -O - "$BASE/app.js")"
	check_fails "slow program still running" test -e /tmp/slow.out
	wait "$slow"
	check_eq "slow program answered" "slow done" "$(cat /tmp/slow.out)"
}

cgi_client_leaving_stops_the_program() {
	"$HTTP_TOOL" -p "$PORT" -t 30 exchange 1 'GET /cgi-bin/stream HTTP/1.1\r\nHost: a\r\n\r\n' > /tmp/stream.out &
	local listener=$!
	wait_for 30 grep -q tick /tmp/stream.out
	check "program runs while the client listens" running /www/cgi-bin/stream
	kill "$listener"
	check "program stopped when the client left" wait_for 50 not_running /www/cgi-bin/stream
	check "server still answers" answers
}

cgi_variables_and_input
cgi_body_after_continue
cgi_oversized_post_refused
cgi_header_block
cgi_programs_that_cannot_run
cgi_output_streams_chunked_on_a_kept_connection
cgi_slow_program_does_not_hold_up_others
cgi_client_leaving_stops_the_program
finish
