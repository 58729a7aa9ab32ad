# Logins, the groups they receive, session values and expiry.
. /test/common.sh
install_fixtures
start_bus
start_rpcd

root_sid=$(login root "")
check_match "root logs in with its empty system password" "????????????????????????????????" "$root_sid"
check_eq "root holds the fixture groups for writing" "true" "$(access "$root_sid" access-group test-secret write)"
check_eq "root holds the shipped group" "true" "$(access "$root_sid" access-group unauthenticated read)"
check_eq "root may write uci secret" "true" "$(access "$root_sid" uci secret write)"
check_eq "root may list files" "true" "$(access "$root_sid" file /etc/shadow list)"

guest=$(login guest guest-pass)
check_match "guest logs in with its hashed password" "????????????????????????????????" "$guest"
check_eq "guest reads test-status" "true" "$(access "$guest" access-group test-status read)"
check_eq "guest does not write test-status" "false" "$(access "$guest" access-group test-status write)"
check_eq "the refusal outranks test-*" "false" "$(access "$guest" access-group test-secret read)"
check_eq "the refused group grants no scope entry" "false" "$(access "$guest" uci secret read)"
check_eq "write list grants test-admin for writing" "true" "$(access "$guest" access-group test-admin write)"
check_eq "write implies read" "true" "$(access "$guest" uci system read)"
check_eq "file entry of a read section" "true" "$(access "$guest" file /etc/config/network list)"
check_eq "file glob across slashes in a write section" "true" "$(access "$guest" file /etc/opkg/sub/b.conf write)"
check_eq "odd group skipped for unknown scopes" "false" "$(access "$guest" nonsense-scope a b)"
check_eq "odd group keeps its good uci entry" "true" "$(access "$guest" uci odd read)"

check_eq "wrong password" "6" "$(status_of session login '{"username":"guest","password":"nope"}')"
check_eq "unknown user answers the same" "6" "$(status_of session login '{"username":"mallory","password":"nope"}')"
check_eq "login without password option refuses" "6" "$(status_of session login '{"username":"nopass","password":""}')"
check_eq "locked system account refuses" "6" "$(status_of session login '{"username":"locked","password":""}')"
check_eq "stored empty password takes an empty one" "0" "$(status_of session login '{"username":"blank","password":""}')"
check_eq "stored empty password refuses others" "6" "$(status_of session login '{"username":"blank","password":"x"}')"
check_eq "missing password" "2" "$(status_of session login '{"username":"root"}')"
check_eq "username of the wrong type" "2" "$(status_of session login '{"username":5,"password":""}')"

reply=$(call session login '{"username":"guest","password":"guest-pass"}')
check_match "login reply carries the timeout" '*"timeout": 300*' "$reply"
check_match "login reply carries the username" '*"username": "guest"*' "$reply"
check_match "login reply lists the grants" '*"access-group"*"test-status"*' "$reply"

# Values.
check_eq "set" "0" "$(status_of session set "{\"ubus_rpc_session\":\"$guest\",\"values\":{\"token\":\"t0k\",\"n\":7}}")"
check_match "get one key" '*"token": "t0k"*' "$(call session get "{\"ubus_rpc_session\":\"$guest\",\"keys\":[\"token\"]}")"
check_match "get all" '*"n": 7*' "$(call session get "{\"ubus_rpc_session\":\"$guest\"}")"
check_eq "set without values" "2" "$(status_of session set "{\"ubus_rpc_session\":\"$guest\"}")"
check_eq "set on an unknown session" "4" "$(status_of session set '{"ubus_rpc_session":"0123456789abcdef0123456789abcdef","values":{}}')"

# The null session.
null=00000000000000000000000000000000
check_eq "null session has no file rights" "false" "$(access "$null" file / list)"
check_eq "null session may log in" "true" "$(access "$null" ubus session login)"
check_eq "null session cannot be destroyed" "6" "$(status_of session destroy "{\"ubus_rpc_session\":\"$null\"}")"
check_eq "access without object" "2" "$(status_of session access "{\"ubus_rpc_session\":\"$null\"}")"
check_eq "unknown session is denied" "false" "$(access 0123456789abcdef0123456789abcdef file / list)"

# Destroy.
check_eq "destroy" "0" "$(status_of session destroy "{\"ubus_rpc_session\":\"$guest\"}")"
check_eq "destroyed session is denied" "false" "$(access "$guest" access-group test-status read)"
check_eq "destroy twice" "4" "$(status_of session destroy "{\"ubus_rpc_session\":\"$guest\"}")"

# Expiry, and every access restarting the timer.
short=$(login guest guest-pass 2)
kept=$(login guest guest-pass 2)
for _ in 1 2 3 4; do
	access "$kept" file / list >/dev/null
	sleep 1
done
check_eq "a session in use outlives its time-out" "true" "$(access "$kept" file / list)"
check_eq "an idle session expires" "4" "$(status_of session get "{\"ubus_rpc_session\":\"$short\"}")"
long=$(login guest guest-pass 2147483647)
sleep 1
check_eq "a time-out longer than the loop counts does not expire at once" "true" \
	"$(access "$long" access-group test-status read)"

kill "$RPCD_PID"
finish
