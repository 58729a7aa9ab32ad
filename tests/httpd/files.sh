# Static files from the document root and the HTTP/1.1 connection rules.
. /test/common.sh
install_www
dd if=/dev/urandom of=/www/large.bin bs=65536 count=24 2>/dev/null
start_httpd

files_index_and_content_types() {
	local r
	r=$(raw 'GET / HTTP/1.0\r\n\r\n')
	check_eq "root serves index.html" "HTTP/1.1 200 OK" "$(status_line "$r")"
	check_eq "index is html" "text/html; charset=utf-8" "$(header Content-Type "$r")"
	check_eq "index body" "$(cat /www/index.html)" "$(body "$r")"
	r=$(raw 'GET /app.js HTTP/1.0\r\n\r\n')
	check_eq "script type" "text/javascript; charset=utf-8" "$(header Content-Type "$r")"
	check_eq "script length" "$(wc -c < /www/app.js | tr -d ' ')" "$(header Content-Length "$r")"
}

files_large_file_arrives_whole() {
	wget -q -O /tmp/large.got "$BASE/large.bin"
	check_eq "large file intact" "$(md5sum < /www/large.bin)" "$(md5sum < /tmp/large.got)"
}

files_errors_and_redirects() {
	local r
	check_eq "missing file" "HTTP/1.1 404 Not Found" "$(status_line "$(raw 'GET /nope HTTP/1.0\r\n\r\n')")"
	r=$(raw 'GET /dir?x=1 HTTP/1.0\r\n\r\n')
	check_eq "directory without slash redirects" "HTTP/1.1 302 Found" "$(status_line "$r")"
	check_eq "redirect keeps the query" "/dir/?x=1" "$(header Location "$r")"
	check_eq "directory index" "inside" "$(body "$(raw 'GET /dir/ HTTP/1.0\r\n\r\n')")"
	mkdir /www/empty
	check_eq "directory without index" "HTTP/1.1 403 Forbidden" \
		"$(status_line "$(raw 'GET /empty/ HTTP/1.0\r\n\r\n')")"
	r=$(raw 'POST /index.html HTTP/1.0\r\nContent-Length: 2\r\n\r\nab')
	check_eq "POST to a file" "HTTP/1.1 405 Method Not Allowed" "$(status_line "$r")"
	check_eq "allowed methods" "GET, HEAD" "$(header Allow "$r")"
}

files_paths_never_leave_the_root() {
	echo secret > /outside
	for target in /../outside /%2e%2e/outside /dir/../../outside '/dir/%2E%2E/%2e%2e/outside'; do
		check_eq "refused: $target" "HTTP/1.1 400 Bad Request" \
			"$(status_line "$(raw "GET $target HTTP/1.0\r\n\r\n")")"
	done
	check_eq "dot segments inside the root resolve" "inside" \
		"$(body "$(raw 'GET /app.js/../dir/./index.html HTTP/1.0\r\n\r\n')")"
}

files_head_sends_no_body() {
	local r
	r=$(raw 'HEAD /index.html HTTP/1.0\r\n\r\n')
	check_eq "HEAD status" "HTTP/1.1 200 OK" "$(status_line "$r")"
	check_eq "HEAD length of the file" "$(wc -c < /www/index.html | tr -d ' ')" "$(header Content-Length "$r")"
	check_eq "HEAD without body" "" "$(body "$r")"
}

files_keep_alive_and_pipelining() {
	local r
	r=$(raw 'GET /app.js HTTP/1.1\r\nHost: a\r\n\r\nGET /nope HTTP/1.1\r\nHost: a\r\n\r\nGET /dir/ HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n')
	check_eq "three answers on one connection" 3 "$(count_of '^HTTP/1.1 ' "$r")"
	check_eq "answers in order" "200 404 200" \
		"$(printf '%s\n' "$r" | sed -n 's/^HTTP\/1.1 \([0-9]*\) .*/\1/p' | tr '\n' ' ' | sed 's/ $//')"
	check_eq "last one closes" 1 "$(count_of '^Connection: close' "$r")"
	r=$(raw 'GET /app.js HTTP/1.0\r\n\r\nGET /app.js HTTP/1.0\r\n\r\n')
	check_eq "HTTP/1.0 gets one answer and a close" 1 "$(count_of '^HTTP/1.1 ' "$r")"
}

files_malformed_requests() {
	check_eq "garbage" "HTTP/1.1 400 Bad Request" "$(status_line "$(raw 'hello\r\n\r\n')")"
	check_eq "unknown version" "HTTP/1.1 505 HTTP Version Not Supported" \
		"$(status_line "$(raw 'GET / HTTP/3.0\r\n\r\n')")"
	check_eq "chunked request body" "HTTP/1.1 501 Not Implemented" \
		"$(status_line "$(raw 'POST /ubus/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n')")"
	local long
	long=$(head -c 20000 /dev/zero | tr '\0' 'a')
	check_eq "oversized head" "HTTP/1.1 431 Request Header Fields Too Large" \
		"$(status_line "$(raw "GET / HTTP/1.1\r\nX-Long: $long\r\n\r\n")")"
	check_eq "oversized gateway body refused unread" "HTTP/1.1 413 Payload Too Large" \
		"$(status_line "$(raw 'POST /ubus/ HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n')")"
	printf 'POST /index.html HTTP/1.1\r\nContent-Length: 200000\r\n\r\n' > /tmp/big.request
	head -c 200000 /dev/zero >> /tmp/big.request
	check_eq "oversized body sent anyway still gets its answer" "HTTP/1.1 413 Payload Too Large" \
		"$(status_line "$(exchange 1 @/tmp/big.request)")"
	check "server still answers" answers
}

files_changed_file_served_afresh() {
	printf 'first' > /www/changing.txt
	check_eq "small file" "first" "$(wget -q -O - "$BASE/changing.txt")"
	check_eq "served again" "first" "$(wget -q -O - "$BASE/changing.txt")"
	printf 'other' > /www/changing.txt
	check_eq "same size, new content" "other" "$(wget -q -O - "$BASE/changing.txt")"
	printf 'longer now' > /www/changing.txt.new
	mv /www/changing.txt.new /www/changing.txt
	check_eq "replaced by another file" "longer now" "$(wget -q -O - "$BASE/changing.txt")"
	check_eq "HEAD of a held file" "" "$(body "$(raw 'HEAD /changing.txt HTTP/1.0\r\n\r\n')")"
}

files_ipv6_listener() {
	/usr/sbin/uhttpd -p "[::1]:8081" &
	wait_for 50 sh -c 'printf "GET / HTTP/1.0\r\n\r\n" | nc -w 2 ::1 8081 | grep -q "^HTTP/1.1 200"'
	check "served on [::1]" sh -c 'printf "GET /app.js HTTP/1.0\r\n\r\n" | nc -w 2 ::1 8081 | grep -q "^HTTP/1.1 200"'
}

files_index_and_content_types
files_large_file_arrives_whole
files_errors_and_redirects
files_paths_never_leave_the_root
files_head_sends_no_body
files_keep_alive_and_pipelining
files_malformed_requests
files_changed_file_served_afresh
files_ipv6_listener
finish
