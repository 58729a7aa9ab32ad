# Shared set-up of the web server scenarios: the fixture document root,
# the daemons, and helpers that speak HTTP over loopback.
. /lib-test/check.sh
. /lib-test/daemons.sh

PORT=8080
BASE="http://127.0.0.1:$PORT"
HTTPD_PID=""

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

HTTP_TOOL=/test-bin/http_tool

# start_httpd [OPTIONS...]: starts uhttpd on the test port and waits until
# it answers.
start_httpd() {
	/usr/sbin/uhttpd -p "127.0.0.1:$PORT" "$@" &
	HTTPD_PID=$!
	wait_for 50 answers || { echo "uhttpd did not start"; exit 1; }
}

# start_rpcd: rpcd on the default bus, once it serves sessions; sets RPCD_PID.
start_rpcd() {
	start_daemon session /sbin/rpcd
	RPCD_PID=$DAEMON_PID
}

# raw TEXT: sends TEXT (backslash escapes such as \r\n allowed) and
# prints everything that comes back until the server closes or falls
# silent for two seconds.
raw() {
	printf '%b' "$1" | nc -w 2 127.0.0.1 "$PORT"
}

# exchange [-t SECONDS] N PART...: sends each PART (escapes allowed), the next once the
# server has answered with a status line, keeping its own side open as a
# browser does, and prints what comes back until N answers are whole or
# the server closes.
exchange() {
	local limit=10
	if [ "$1" = -t ]; then
		limit=$2
		shift 2
	fi
	"$HTTP_TOOL" -p "$PORT" -t "$limit" exchange "$@"
}

# running PATTERN: a process whose command line matches PATTERN exists.
running() {
	ps -o args | grep -v grep | grep -q "$1"
}

not_running() {
	! running "$1"
}

# descriptors: how many the server holds open now.
descriptors() {
	descriptors_of "$HTTPD_PID"
}

# idle_again: the server holds its idle count IDLE_FDS again, which the
# scenario takes once the server has started.
idle_again() {
	[ "$(descriptors)" -eq "$IDLE_FDS" ]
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
