# Shared set-up of the rpcd scenarios: the bus daemon, rpcd, and helpers
# around `ubus call`.
. /lib-test/check.sh
. /lib-test/daemons.sh

RPCD_PID=""


start_bus() {
	start_ubusd
}

session_ready() {
	ubus call session access \
		'{"ubus_rpc_session":"00000000000000000000000000000000","object":"x","function":"y"}'
}

# start_rpcd [OPTIONS...]: starts rpcd in the background and waits for its
# session object.
start_rpcd() {
	/sbin/rpcd "$@" &
	RPCD_PID=$!
	wait_for "$DAEMON_WAIT_TRIES" session_ready || { echo "rpcd did not start"; exit 1; }
}

# install_fixtures: the fixture access-control groups and logins.
install_fixtures() {
	cp /test/fixtures/acl-*.json /usr/share/rpcd/acl.d/
	cp /test/fixtures/rpcd.config /etc/config/rpcd
}

# field NAME: the string value of the first member NAME in the JSON on
# standard input.
field() {
	sed -n "s/.*\"$1\": *\"\([^\"]*\)\".*/\1/p" | head -n 1
}

# call OBJECT METHOD JSON: prints the reply; the status is the bus status.
call() {
	ubus call "$1" "$2" "$3"
}

# status_of OBJECT METHOD JSON: prints only the call's status.
status_of() {
	ubus call "$1" "$2" "$3" >/dev/null 2>&1
	echo $?
}

# login USER PASSWORD [TIMEOUT]: prints the new session id.
login() {
	local extra=""
	[ -n "${3:-}" ] && extra=",\"timeout\":$3"
	call session login "{\"username\":\"$1\",\"password\":\"$2\"$extra}" | field ubus_rpc_session
}

# access SID SCOPE OBJECT FUNCTION: prints true or false.
access() {
	call session access "{\"ubus_rpc_session\":\"$1\",\"scope\":\"$2\",\"object\":\"$3\",\"function\":\"$4\"}" |
		sed -n 's/.*"access": *\(true\|false\).*/\1/p'
}
