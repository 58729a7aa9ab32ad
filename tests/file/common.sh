# Shared set-up of the file plug-in's system tests, sourced inside the
# sandbox: the fixture ACL groups and logins, ubusd and rpcd, and helpers
# to call the object and read its replies.
. /lib-test/check.sh
. /lib-test/daemons.sh
. /usr/share/libubox/jshn.sh

RPCD_TIMEOUT=${RPCD_TIMEOUT:-1}
_json_no_warning=1
NULL_SESSION=00000000000000000000000000000000

# start_rpcd [ENV=VALUE...]: rpcd with the test's time-out, under the given
# environment; waits until its file object is on the bus.
start_rpcd() {
	start_daemon file env "$@" /sbin/rpcd -t "$RPCD_TIMEOUT"
	RPCD_PID=$DAEMON_PID
}

stop_rpcd() {
	kill "$RPCD_PID"
	wait "$RPCD_PID" 2>/dev/null
	wait_for "$DAEMON_WAIT_TRIES" sh -c '! ubus list file'
}

setup_daemons() {
	mkdir -p /usr/share/rpcd/acl.d /etc/config
	cp /test/fixtures/acl.d/*.json /usr/share/rpcd/acl.d/
	cp /test/fixtures/rpcd /etc/config/rpcd
	start_ubusd
	start_rpcd
}

# login USER: prints the id of a new session of USER (password "secret").
login() {
	ubus call session login "{\"username\":\"$1\",\"password\":\"secret\"}" |
		sed -n 's/.*"ubus_rpc_session": *"\([0-9a-f]*\)".*/\1/p'
}

# fcall METHOD JSON: calls the file object; the reply goes to $out and the
# bus status to $rc.
fcall() {
	out=$(ubus call file "$1" "$2" 2>/dev/null)
	rc=$?
}

# field NAME: the value of the top-level field NAME of $out (empty when absent).
field() {
	local value=""
	json_init
	json_load "${out:-{\}}" 2>/dev/null
	json_get_var value "$1"
	printf '%s' "$value"
}

# big_field NAME: the top-level string field NAME of $out, for values too
# long to pass to jshn as an argument; only "\/" is unescaped, so it suits
# text without quotes, backslashes or control characters.
big_field() {
	printf '%s\n' "$out" | sed -n "s/^[[:space:]]*\"$1\": \"\(.*\)\",\{0,1\}\$/\1/p" | sed 's|\\/|/|g'
}

# has_field NAME: true when $out holds the top-level field NAME.
has_field() {
	local value
	json_init
	json_load "${out:-{\}}" 2>/dev/null
	json_get_var value "$1"
}

# check_calls: reads lines "STATUS|METHOD|JSON" and checks each call's status.
check_calls() {
	local want method args
	while IFS='|' read -r want method args; do
		[ -n "$want" ] || continue
		fcall "$method" "$args"
		check_eq "$method $args" "$want" "$rc"
	done
}
