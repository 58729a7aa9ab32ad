# Process behaviour: the run directory, sessions and the process name kept
# across SIGHUP, sessions saved with private permissions on SIGUSR1.
. /test/common.sh
start_bus
start_rpcd

check_eq "run directory is private" "drwx------" "$(ls -ld /var/run/rpcd | cut -c1-10)"

sid=$(login root "")
call session set "{\"ubus_rpc_session\":\"$sid\",\"values\":{\"token\":\"keep-me\"}}" >/dev/null

# session_object: the line naming the session object and its id, which
# the re-executed daemon gets anew when it publishes the object again.
session_object() {
	ubus list -v session | head -n 1
}
republished() {
	local now
	now=$(session_object) && [ -n "$now" ] && [ "$now" != "$1" ] && session_ready
}

before=$(session_object)
kill -HUP "$RPCD_PID"
check "rpcd publishes its objects again after SIGHUP" wait_for "$DAEMON_WAIT_TRIES" republished "$before"
check "the same process lives on after SIGHUP" kill -0 "$RPCD_PID"
check_eq "its process name is still rpcd" "rpcd" "$(cat "/proc/$RPCD_PID/comm")"
check_eq "the session survives SIGHUP" "true" "$(access "$sid" access-group unauthenticated read)"
check_match "its values survive SIGHUP" '*"token": "keep-me"*' "$(call session get "{\"ubus_rpc_session\":\"$sid\"}")"
check_fails "the sessions file is gone once restored" test -e /var/run/rpcd/sessions
check_eq "plug-ins are loaded again" "9" "$(status_of luci-rpc getBoardJSON '{}')"

kill -USR1 "$RPCD_PID"
wait "$RPCD_PID"
check_eq "SIGUSR1 ends rpcd normally" "0" "$?"
check_eq "the sessions file is private" "-rw-------" "$(ls -l /var/run/rpcd/sessions | cut -c1-10)"
check_match "the sessions file holds the session" "*$sid*" "$(cat /var/run/rpcd/sessions)"

finish
