# System tests of the bus, run inside the sandbox by bus-test.
. /lib-test/check.sh
. /lib-test/daemons.sh

peer=/testbin/bus-test-peer
sock=/var/run/ubus/ubus.sock
tries=$DAEMON_WAIT_TRIES

# has_lines FILE TEXT [COUNT]: FILE holds COUNT lines (default 1) with TEXT.
has_lines() {
	local n
	n=$(grep -c "$2" "$1" 2>/dev/null)
	[ "${n:-0}" -ge "${3:-1}" ]
}

# output_is EXPECTED COMMAND...: COMMAND prints EXPECTED; the output is
# left in $last_output.
output_is() {
	local want="$1"
	shift
	last_output=$("$@" 2>&1)
	[ "$last_output" = "$want" ]
}

# eventually_eq NAME EXPECTED COMMAND...: COMMAND's output must become
# EXPECTED (for what another process does in its own time).
eventually_eq() {
	local name="$1" want="$2"
	shift 2
	last_output=""
	wait_for "$tries" output_is "$want" "$@"
	check_eq "$name" "$want" "$last_output"
}

start_server() {
	"$peer" serve "$1" >"/tmp/$1.out" 2>&1 &
	server_pid=$!
	wait_for "$tries" has_lines "/tmp/$1.out" ready
}

uid_of() {
	awk '/^Uid:/ { print $2 }' "/proc/$1/status"
}

# --- the daemon ---------------------------------------------------------
start_ubusd
daemon_pid=$UBUSD_PID
check "daemon_creates_its_socket" [ -S "$sock" ]
check_eq "no_temporary_name_is_left_beside_it" "ubus.sock" "$(ls /var/run/ubus)"
check_match "every_user_may_connect" "srw-rw-rw-*" "$(ls -l "$sock")"
eventually_eq "daemon_drops_root_for_ubus" "$(awk -F: '$1 == "ubus" { print $3 }' /etc/passwd)" uid_of "$daemon_pid"

# --- a served object ----------------------------------------------------
check "server_publishes_test" start_server test
check_eq "list_names_the_object" "test" "$(ubus list)"
check_eq "list_pattern_with_star" "test" "$(ubus list 'te*')"
ubus list nothing.here >/dev/null 2>&1
check_eq "list_of_a_missing_name_is_not_found" 4 "$?"

sig=$(ubus list -v test)
check_match "signature_header_has_the_id" "'test' @[0-9a-f]*" "$(echo "$sig" | head -n 1)"
check_match "signature_lists_policy_in_order" \
	'*"echo":{"text":"String","number":"Integer","flag":"Boolean"}*' "$sig"
check_match "signature_honours_the_mask" '*"defer":{"replies":"Integer","status":"Integer"}*' "$sig"

out=$(ubus call test echo '{"text":"hi","number":7,"flag":true}')
check_eq "echo_replies_as_indented_json" '{
	"text": "hi",
	"number": 7,
	"flag": true
}' "$out"

out=$(ubus call test defer '{"replies":3,"delay":200,"status":0}' | tr -d '\n\t ')
check_eq "deferred_replies_arrive_in_order" '{"n":1}{"n":2}{"n":3}' "$out"

err=$(ubus call test defer '{"replies":1,"delay":50,"status":4}' 2>&1 >/tmp/out)
check_eq "deferred_status_is_the_exit_status" "4 Command failed: Not found" "$? $err"
check_eq "data_before_a_failing_status_still_arrives" '{"n":1}' "$(tr -d '\n\t ' </tmp/out)"

err=$(ubus call test no_such_method 2>&1)
check_eq "unknown_method" "3 Command failed: Method not found" "$? $err"
err=$(ubus call no.such.object echo 2>&1)
check_eq "unknown_object" "4 Command failed: Not found" "$? $err"
err=$(ubus call test echo '[1,2]' 2>&1)
check_eq "arguments_must_be_an_object" "2 Failed to parse message data" "$? $err"
err=$(ubus call test echo 'not json' 2>&1)
check_eq "arguments_must_be_json" "2 Failed to parse message data" "$? $err"
err=$(ubus -s /nowhere.sock call test echo '[1]' 2>&1)
check_eq "arguments_checked_before_connecting" "2 Failed to parse message data" "$? $err"
err=$(ubus -t 1 call test hang 2>&1)
check_eq "caller_time_out_is_status_7" "7 Command failed: Request timed out" "$? $err"

# --- access control -----------------------------------------------------
# BusyBox as staged here has no su; the test peer switches users instead.
as_nobody() {
	"$peer" as nobody /bin/sh -c "$*"
}
err=$(as_nobody ubus call test echo 2>&1)
check_eq "non_root_caller_refused_without_acl" "6 Command failed: Permission denied" "$? $err"
check_eq "non_root_may_still_list" "test" "$(as_nobody ubus list)"
err=$(as_nobody "$peer" serve nobody.obj 2>&1)
check_eq "non_root_may_not_publish_without_acl" "6 Failed to publish nobody.obj: Permission denied" "$? $err"

mkdir -p /usr/share/acl.d
cat >/usr/share/acl.d/test.json <<'JSON'
{
	"user": "nobody",
	"publish": [ "nobody.*" ],
	"access": {
		"test": { "methods": [ "echo", "who*" ] }
	}
}
JSON
kill -HUP "$daemon_pid"
call_echo_as_nobody() {
	as_nobody ubus call test echo "'{\"text\":\"ok\"}'" | tr -d '\n\t '
}
eventually_eq "acl_file_admits_nobody" '{"text":"ok"}' call_echo_as_nobody
out=$(as_nobody ubus call test whoami | tr -d '\n\t ')
check_eq "handler_sees_the_callers_user_and_group" '{"user":"nobody","group":"nogroup"}' "$out"
err=$(as_nobody ubus call test defer 2>&1)
check_eq "acl_grants_only_the_listed_methods" "6 Command failed: Permission denied" "$? $err"
as_nobody "$peer" serve nobody.obj >/tmp/nobody.out 2>&1 &
check "acl_publish_pattern_admits" wait_for "$tries" has_lines /tmp/nobody.out ready
kill "$!"

# A rule file that anyone may rewrite grants nothing. The rule added to
# the trusted file beside it shows when the daemon has read both.
cat >/usr/share/acl.d/open.json <<'JSON'
{ "user": "nobody", "access": { "test": { "methods": [ "defer" ] } } }
JSON
chmod 0666 /usr/share/acl.d/open.json
cat >/usr/share/acl.d/trusted.json <<'JSON'
{ "user": "nobody", "access": { "test": { "methods": [ "big" ] } } }
JSON
kill -HUP "$daemon_pid"
status_as_nobody() {
	as_nobody ubus call test "$1" "'{\"size\":1}'" >/dev/null 2>&1
	echo "$?"
}
eventually_eq "reload_takes_new_rules" 0 status_as_nobody big
check_eq "writable_acl_file_is_ignored" 6 "$(status_as_nobody defer)"

# --- the 1 MiB limit on both sides --------------------------------------
check_eq "call_just_under_1_mib" 0 "$("$peer" send 1048000 test echo)"
check_eq "call_over_1_mib_refused_by_library" 2 "$("$peer" send 1048576 test echo)"
check_eq "reply_just_under_1_mib" 1048000 "$(ubus call test big '{"size":1048000}' | grep -o 'x*' | tr -d '\n' | wc -c)"
err=$(ubus call test big '{"size":1048576}' 2>&1 >/dev/null)
check_eq "reply_over_1_mib_refused_by_library" "2 Command failed: Invalid argument" "$? $err"
check_eq "oversized_frame_ends_that_connection" closed "$("$peer" raw 2000000)"
check_eq "a_client_that_never_reads_is_dropped" dropped "$("$peer" flood 1000000)"
check_eq "others_are_not_disturbed" "test" "$(ubus list test)"

# --- what clients may make the daemon hold -----------------------------
check_eq "a_frame_stalled_half_way_ends_its_connection" closed "$("$peer" raw 1000)"
check_eq "a_client_that_keeps_completing_frames_is_not_cut_off" answered "$("$peer" trickle 7)"

# 400 connections each announce a frame of 1 MiB, send 1,000,000 bytes of
# it and stop: a local user's way to make the daemon hold 400 MB.
idle_fds=$(descriptors_of "$daemon_pid")
"$peer" halfsend 400 1000000 >/tmp/attack.out 2>&1 &
attacker=$!
check "the_attack_is_under_way" wait_for "$tries" has_lines /tmp/attack.out holding
out=$(timeout 1 ubus call test echo '{"text":"still-served"}' | tr -d '\n\t ')
check_eq "a_fresh_client_is_answered_within_a_second_during_the_attack" '{"text":"still-served"}' "$out"
peak=$(memory_kib "$daemon_pid" VmHWM)
fds=$(descriptors_of "$daemon_pid")
echo "    under attack: $(cat /tmp/attack.out); peak resident $peak KiB, $fds descriptors"
check "memory_stays_below_64_mib" test "$peak" -lt 65536
check "descriptors_stay_within_the_client_limit" test "$fds" -le $((idle_fds + 256))
kill "$attacker"
descriptors_are() {
	[ "$(descriptors_of "$daemon_pid")" = "$1" ]
}
check "descriptors_return_to_their_idle_count" wait_for "$tries" descriptors_are "$idle_fds"

# A daemon of its own with room for four clients: a server, the crowd's
# first connection, two of its bare ones; the rest are refused.
small=/tmp/small.sock
for value in 0 65537 many ""; do
	check_status "client_limit_'$value'_is_refused" 1 /sbin/ubusd -s "$small" -c "$value" 2>/dev/null
done
/sbin/ubusd -s "$small" -c 4 &
wait_for "$tries" ubus -s "$small" list
kill -9 "$!"
wait "$!" 2>/dev/null
/sbin/ubusd -s "$small" -c 4 &
small_pid=$!
check "a_stale_socket_is_replaced" wait_for "$tries" ubus -s "$small" list
"$peer" -s "$small" serve small >/tmp/small.out 2>&1 &
small_server=$!
wait_for "$tries" has_lines /tmp/small.out ready
"$peer" -s "$small" crowd 6 small >/tmp/crowd.out 2>&1 &
crowd=$!
wait_for "$tries" has_lines /tmp/crowd.out " "
check_eq "the_newest_are_refused_and_connected_clients_are_served" "ggrrrr 0" "$(cat /tmp/crowd.out)"
ubus -s "$small" list >/dev/null 2>&1
check_eq "a_fresh_client_is_refused_at_the_limit" 10 "$?"
kill "$crowd"
check "clients_are_admitted_again_once_others_leave" wait_for "$tries" ubus -s "$small" call small echo
kill "$small_server" "$small_pid"

# --- a server that dies mid-call ----------------------------------------
ubus -t 20 call test hang >/tmp/hang.out 2>&1 &
caller=$!
wait_for "$tries" has_lines /tmp/test.out hanging 2 # the time-out test above hung once already
kill -9 "$server_pid"
wait "$caller"
check_eq "call_ends_with_no_response_when_server_dies" "5 Command failed: No response" "$? $(cat /tmp/hang.out)"
ubus list test >/dev/null 2>&1
check_eq "objects_go_with_their_server" 4 "$?"
check "daemon_survives_it_all" kill -0 "$daemon_pid"

kill "$daemon_pid"
finish
