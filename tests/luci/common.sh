# Shared set-up of the CGI scenarios: the bus daemon, rpcd with the
# fixture logins and groups, and helpers that run one request.
. /lib-test/check.sh
. /lib-test/daemons.sh

NULL_SID=00000000000000000000000000000000
OUT=/tmp/answer


session_ready() {
	ubus call session access "{\"ubus_rpc_session\":\"$NULL_SID\",\"object\":\"x\",\"function\":\"y\"}"
}

# start_services: fixture groups, logins and menu files, then ubusd and rpcd
# (its process id in RPCD_PID).
start_services() {
	cp /test/fixtures/acl-test.json /usr/share/rpcd/acl.d/
	cp /test/fixtures/rpcd.config /etc/config/rpcd
	start_ubusd
	/sbin/rpcd &
	RPCD_PID=$!
	wait_for "$DAEMON_WAIT_TRIES" session_ready || { echo "rpcd did not start"; exit 1; }
}

install_menu() {
	cp /test/fixtures/menu-*.json /usr/share/luci/menu.d/
}

# request METHOD PATH [COOKIE] [BODY]: runs the CGI program; the whole
# answer lands in $OUT, the head in $OUT.head, the body in $OUT.body.
request() {
	local body="${4:-}"
	printf '%s' "$body" | env -i PATH="$PATH" GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD="$1" \
		SCRIPT_NAME=/cgi-bin/luci PATH_INFO="$2" HTTP_COOKIE="${3:-}" REMOTE_ADDR=127.0.0.1 \
		CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH="${#body}" \
		/www/cgi-bin/luci >"$OUT" 2>/tmp/stderr
	tr -d '\r' <"$OUT" | sed '/^$/q' >"$OUT.head"
	tr -d '\r' <"$OUT" | sed '1,/^$/d' >"$OUT.body"
}

get() {
	request GET "$1" "${2:-}"
}

status() {
	sed -n 's/^Status: \([0-9]*\).*/\1/p' "$OUT.head"
}

# header NAME: the value of the answer's header NAME.
header() {
	sed -n "s/^$1: //p" "$OUT.head"
}

body() {
	cat "$OUT.body"
}

# json_get PATH: a value of the JSON answer.
json_get() {
	lua /test/json_get.lua "$1" <"$OUT.body"
}

# login USER PASSWORD: logs in through the form; prints the session id.
login() {
	request POST /admin "" "luci_username=$1&luci_password=$2"
	header Set-Cookie | sed -n 's/^sysauth=\([0-9a-f]*\);.*/\1/p'
}

# The settings object the page starts the framework with, as JSON.
page_settings() {
	sed -n 's/^<script>L = new LuCI(\(.*\));<\/script>$/\1/p' "$OUT.body"
}

settings_get() {
	page_settings | lua /test/json_get.lua "$1"
}
