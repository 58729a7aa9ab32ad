# Process behaviour: the run directory, sessions kept across SIGHUP, saved
# with private permissions on SIGUSR1.
. /test/common.sh
start_bus
start_rpcd

check_eq "run directory is private" "drwx------" "$(ls -ld /var/run/rpcd | cut -c1-10)"

sid=$(login root "")
call session set "{\"ubus_rpc_session\":\"$sid\",\"values\":{\"token\":\"keep-me\"}}" >/dev/null

kill -HUP "$RPCD_PID"
sleep 0.5
wait_for 50 session_ready
check "the same process lives on after SIGHUP" kill -0 "$RPCD_PID"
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
