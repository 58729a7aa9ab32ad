# Soak: 2,000 mixed calls from 32 concurrent callers, time-outs, killed
# children and outputs over the limit among them. Afterwards rpcd holds
# the same descriptors, has no zombie child and has not grown.
. /test/common.sh
setup_daemons

CALLERS=32
CALLS=2000
WARMUP=320

mkdir -p /tmp/soak
printf 'soak data\n' > /tmp/soak/file
printf 'not a program\n' > /tmp/soak/garbage
chmod 755 /tmp/soak/garbage

# one_call N: call number N of the mix; prints "want got" on a mismatch.
one_call() {
	local want args method=exec
	case $(($1 % 10)) in
	0) want=7 args='{"command":"/bin/sleep","params":["5"]}' ;;
	1) want=0 args='{"command":"/bin/sh","params":["-c","kill -9 $$"]}' ;;
	2) want=8 args='{"command":"/bin/sh","params":["-c","head -c 300000 /dev/zero"]}' ;;
	3) want=0 args='{"command":"/bin/echo","params":["hello"]}' ;;
	4) want=9 args='{"command":"/tmp/soak/garbage"}' ;;
	5) want=0 method=read args='{"path":"/tmp/soak/file"}' ;;
	6) want=0 method=list args='{"path":"/tmp/soak"}' ;;
	7) want=0 method=md5 args='{"path":"/etc/passwd"}' ;;
	8) want=0 method=write args="{\"path\":\"/tmp/soak/w$1\",\"data\":\"x\"}" ;;
	9) want=4 method=stat args='{"path":"/tmp/soak/missing"}' ;;
	esac
	ubus -t 30 call file "$method" "$args" >/dev/null 2>&1
	local got=$?
	[ "$got" = "$want" ] || echo "call $1 ($method $args): $got, expected $want"
}

# run_calls TOTAL: TOTAL calls spread over the callers; mismatches to /tmp/soak.fail.
run_calls() {
	local caller=0 pids=""
	: > /tmp/soak.fail
	while [ "$caller" -lt "$CALLERS" ]; do
		(
			n=$caller
			while [ "$n" -lt "$1" ]; do
				one_call "$n"
				n=$((n + CALLERS))
			done
		) >> /tmp/soak.fail &
		pids="$pids $!"
		caller=$((caller + 1))
	done
	# Only the callers: a bare wait would wait for the daemons too.
	wait $pids
}

descriptors() {
	descriptors_of "$RPCD_PID"
}

rss_kib() {
	memory_kib "$RPCD_PID" VmRSS
}

# children STATE: rpcd's children in that state (any state when empty).
children() {
	children_of "$RPCD_PID" "$1"
}

no_children() {
	[ -z "$(children)" ]
}

# settle: until every child is reaped and every job released. Released
# jobs go on a zero-delay timer of rpcd's loop, which has run by the time
# the loop answers a later call.
settle() {
	wait_for "$DAEMON_WAIT_TRIES" no_children
	fcall stat '{"path":"/etc/passwd"}'
}

run_calls "$WARMUP"
settle
fds_before=$(descriptors)
rss_before=$(rss_kib)

run_calls "$CALLS"
check_eq "every call got its status" "" "$(head -n 5 /tmp/soak.fail)"
settle

check_eq "no zombie child" "" "$(children Z)"
check_eq "no child left" "" "$(children)"
check_eq "descriptors as before" "$fds_before" "$(descriptors)"
rss_after=$(rss_kib)
echo "rpcd resident memory: $rss_before KiB before, $rss_after KiB after"
check "memory is measured" test -n "$rss_before" -a -n "$rss_after"
check "memory has not grown beyond noise" test "$((rss_after - rss_before))" -le 1024
fcall stat '{"path":"/etc/passwd"}'
check_eq "the daemon still answers" 0 "$rc"

finish
