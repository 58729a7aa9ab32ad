# Shared set-up of the web server scenarios: the fixture document root,
# the daemons, and helpers that speak HTTP over loopback.
. /lib-test/check.sh

PORT=8080
BASE="http://127.0.0.1:$PORT"
HTTPD_PID=""

# wait_until SECONDS COMMAND...: retries COMMAND every 0.1 s.
wait_until() {
	local tries=$(($1 * 10))
	shift
	while [ "$tries" -gt 0 ]; do
		"$@" >/dev/null 2>&1 && return 0
		sleep 0.1
		tries=$((tries - 1))
	done
	return 1
}

# install_www: the fixture site as /www (CGI programs made executable,
# one left without the execute bit).
install_www() {
	rm -rf /www
	cp -r /test/fixtures/www /www
	chmod 0755 /www/cgi-bin/*
	chmod 0644 /www/cgi-bin/not-executable
}

answers() {
	printf 'GET / HTTP/1.0\r\n\r\n' | nc -w 2 127.0.0.1 "$PORT" | grep -q '^HTTP/1.1'
}

# start_httpd [OPTIONS...]: starts uhttpd on the test port and waits until
# it answers.
start_httpd() {
	/usr/sbin/uhttpd -p "127.0.0.1:$PORT" "$@" &
	HTTPD_PID=$!
	wait_until 5 answers || { echo "uhttpd did not start"; exit 1; }
}

start_bus() {
	mkdir -p /var/run/ubus
	/sbin/ubusd &
	UBUSD_PID=$!
	wait_until 5 test -S /var/run/ubus/ubus.sock || { echo "ubusd did not start"; exit 1; }
}

session_ready() {
	ubus call session access \
		'{"ubus_rpc_session":"00000000000000000000000000000000","object":"x","function":"y"}'
}

start_rpcd() {
	/sbin/rpcd &
	RPCD_PID=$!
	wait_until 5 session_ready || { echo "rpcd did not start"; exit 1; }
}

# raw TEXT: sends TEXT (backslash escapes such as \r\n allowed) and
# prints everything that comes back until the server closes or falls
# silent for two seconds.
raw() {
	printf '%b' "$1" | nc -w 2 127.0.0.1 "$PORT"
}

# raw_held TEXT: as raw, but keeps its own side of the connection open for
# a second, as a browser does, instead of closing it after the request.
raw_held() {
	(printf '%b' "$1"; sleep 1) | nc -w 2 127.0.0.1 "$PORT"
}

# running PATTERN: a process whose command line matches PATTERN exists.
running() {
	ps -o args | grep -v grep | grep -q "$1"
}

# status_line RESPONSE: the first line without its CR.
status_line() {
	printf '%s\n' "$1" | head -n 1 | tr -d '\r'
}

# header NAME RESPONSE: the value of the first header NAME (case-sensitive).
header() {
	printf '%s\n' "$2" | tr -d '\r' | sed -n "/^\$/q; s/^$1: //p" | head -n 1
}

# body RESPONSE: what follows the first empty line.
body() {
	printf '%s\n' "$1" | tr -d '\r' | sed '1,/^$/d'
}

# count_of PATTERN TEXT: number of lines matching PATTERN.
count_of() {
	printf '%s\n' "$2" | grep -c "$1"
}

# rpc BODY: posts BODY to the gateway and prints the reply.
rpc() {
	wget -q -O - --header 'Content-Type: application/json' --post-data "$1" "$BASE/ubus/"
}

# login USER PASSWORD: prints the new session id.
login() {
	ubus call session login "{\"username\":\"$1\",\"password\":\"$2\"}" |
		sed -n 's/.*"ubus_rpc_session": *"\([^"]*\)".*/\1/p'
}
