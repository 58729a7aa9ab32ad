# exec: program search, grants by path and by command line, parameters and
# environment, output limits, exit codes, the time-out, concurrent calls
# and the refused loader variables. rpcd runs with a time-out of 1 s.
. /test/common.sh
setup_daemons

RUNNER=$(login runner)
LINER=$(login liner)

# xcall JSON: exec with the reply in $out and the status in $rc.
xcall() {
	fcall exec "$1"
}

# pids_of NAME: the processes whose command name is NAME.
pids_of() {
	grep -lx "$1" /proc/[0-9]*/comm 2>/dev/null | cut -d/ -f3
}

# params N: a JSON array of N strings "p".
params() {
	local i=0 list=""
	while [ "$i" -lt "$1" ]; do
		list="$list,\"p\""
		i=$((i + 1))
	done
	echo "[${list#,}]"
}

mkdir -p /tmp/bin
printf '#!/bin/sh\necho hi\n' > /tmp/bin/noexec
chmod 644 /tmp/bin/noexec
printf 'not a program\n' > /tmp/bin/garbage
chmod 755 /tmp/bin/garbage

# Program search.
xcall '{"command":"echo","params":["found"]}'
check_eq "a bare name is searched in PATH" "0 0 found" "$rc $(field code) $(field stdout)"
xcall '{"command":"//bin//sh","params":["-c","cat /proc/$$/cmdline; :"]}'
check_eq "the program runs under its canonical path" "/bin/sh" "$(field stdout)"
xcall '{"command":"/sh","params":["-c","cat /proc/$$/cmdline; :"]}'
check_eq "a command with a slash is searched too" "0 /bin/sh" "$rc $(field stdout)"

check_calls <<EOF
2|exec|{}
2|exec|{"command":5}
4|exec|{"command":""}
4|exec|{"command":"/tmp"}
4|exec|{"command":"no-such-program"}
6|exec|{"command":"/tmp/bin/noexec"}
9|exec|{"command":"/tmp/bin/garbage"}
EOF

# Bare-path grants allow any parameters; command-line grants exactly the
# lines that match.
check_calls <<EOF
0|exec|{"command":"/bin/echo","ubus_rpc_session":"$RUNNER"}
0|exec|{"command":"echo","params":["any","thing"],"ubus_rpc_session":"$RUNNER"}
6|exec|{"command":"/bin/cat","params":["/etc/shadow"],"ubus_rpc_session":"$RUNNER"}
0|exec|{"command":"/bin/echo","params":["hello","world"],"ubus_rpc_session":"$LINER"}
0|exec|{"command":"/bin/echo","params":["hello",1,"world"],"ubus_rpc_session":"$LINER"}
6|exec|{"command":"/bin/echo","params":["bye"],"ubus_rpc_session":"$LINER"}
6|exec|{"command":"/bin/echo","ubus_rpc_session":"$LINER"}
6|exec|{"command":"/bin/echo","params":["hello"],"ubus_rpc_session":"$NULL_SESSION"}
EOF
xcall "{\"command\":\"/bin/echo\",\"params\":[\"hello\",1,\"world\"],\"ubus_rpc_session\":\"$LINER\"}"
check_eq "non-string params are left out" "hello world" "$(field stdout)"

# Parameter counts: the vector holds 253, a checked line 255.
xcall "{\"command\":\"/bin/echo\",\"params\":$(params 253),\"ubus_rpc_session\":\"$RUNNER\"}"
check_eq "253 parameters run" 0 "$rc"
xcall "{\"command\":\"/bin/echo\",\"params\":$(params 254),\"ubus_rpc_session\":\"$RUNNER\"}"
check_eq "254 parameters answer 2" 2 "$rc"
xcall "{\"command\":\"/bin/echo\",\"params\":[\"x\",$(params 254 | sed 's/^\[//'),\"ubus_rpc_session\":\"$LINER\"}"
check_eq "a checked line of 255 parameters passes, the vector refuses it" 2 "$rc"
xcall "{\"command\":\"/bin/echo\",\"params\":[\"x\",$(params 255 | sed 's/^\[//'),\"ubus_rpc_session\":\"$LINER\"}"
check_eq "a checked line of 256 parameters answers 6" 6 "$rc"

# Environment.
xcall '{"command":"/bin/sh","params":["-c","echo \"$FOO-${NUM-unset}\""],"env":{"FOO":"bar","NUM":5}}'
check_eq "string env members are set, others not" "bar-unset" "$(field stdout)"
xcall '{"command":"sh","params":["-c","echo $PATH"],"env":{"PATH":"/nowhere"}}'
check_eq "env PATH reaches the program, not the search" "0 /nowhere" "$rc $(field stdout)"
for name in LD_PRELOAD LD_LIBRARY_PATH GCONV_PATH LOCPATH NLSPATH HOSTALIASES MALLOC_TRACE; do
	xcall "{\"command\":\"/bin/sh\",\"params\":[\"-c\",\"touch /tmp/ran\"],\"env\":{\"$name\":\"/tmp/x\"}}"
	check_eq "env $name is refused" "6 not run" "$rc $([ -e /tmp/ran ] && echo ran || echo not run)"
done
xcall "{\"command\":\"/bin/sh\",\"params\":[\"-c\",\"true\"],\"env\":{\"LD_PRELOAD\":\"/tmp/x\"},\"ubus_rpc_session\":\"$RUNNER\"}"
check_eq "refused for a granted session too" 6 "$rc"

# Output.
xcall '{"command":"/bin/true"}'
check_eq "no output: code alone" "0 0 no no" \
	"$rc $(field code) $(has_field stdout && echo yes || echo no) $(has_field stderr && echo yes || echo no)"
xcall '{"command":"/bin/sh","params":["-c","echo out; echo err >&2; exit 3"]}'
check_eq "exit code and both streams" "0 3 out err" "$rc $(field code) $(field stdout) $(field stderr)"
xcall '{"command":"/bin/sh","params":["-c","exec >&- 2>&-; sleep 0.3; exit 4"]}'
check_eq "outputs closed before the exit: the real exit code" "0 4" "$rc $(field code)"
xcall '{"command":"/bin/sh","params":["-c","kill -9 $$"]}'
check_eq "a program ended by a signal gives code 0" "0 0" "$rc $(field code)"
xcall '{"command":"/bin/sh","params":["-c","printf \"ab\\000cd\""]}'
check_eq "output stops at a NUL byte" "ab" "$(field stdout)"
xcall '{"command":"/bin/sh","params":["-c","head -c 262143 /dev/zero | tr \"\\000\" a"]}'
data=$(big_field stdout)
check_eq "262,143 bytes of output are returned" "0 262143" "$rc ${#data}"
xcall '{"command":"/bin/sh","params":["-c","head -c 262144 /dev/zero | tr \"\\000\" a"]}'
check_eq "262,144 bytes on stdout answer 8" "8 no" "$rc $(has_field stdout && echo yes || echo no)"
xcall '{"command":"/bin/sh","params":["-c","head -c 300000 /dev/zero | tr \"\\000\" a >&2"]}'
check_eq "over the limit on stderr answers 8" 8 "$rc"

# The time-out kills the child before the answer.
start=$(date +%s)
xcall '{"command":"/bin/sleep","params":["7"]}'
elapsed=$(($(date +%s) - start))
check_eq "a program past the time-out answers 7" 7 "$rc"
check "the answer comes with the time-out" test "$elapsed" -le 4
check_eq "the program was killed" "" "$(pids_of sleep)"
xcall '{"command":"/bin/sh","params":["-c","sleep 2 & exit 0"]}'
check_eq "output held open by a leftover process runs into the time-out" 7 "$rc"
kill $(pids_of sleep) 2>/dev/null

# A program still running when its job ends over the output limit is
# killed and reaped before the answer, even when it ignores its failing
# writes and SIGTERM; nothing of it is left a second later either. It
# writes 4 KiB at a time, so that it fills its output well within the
# time-out on a loaded machine.
flood='x=0123456789abcdef; for i in 1 2 3 4 5 6 7 8; do x=$x$x; done; while :; do echo $x; done'
killed_when_over_the_limit() {
	xcall "{\"command\":\"/bin/sh\",\"params\":[\"-c\",\"$2\"]}"
	check_eq "$1: over the limit answers 8" 8 "$rc"
	check_eq "$1: no child right after the answer" "" "$(children_of "$RPCD_PID")"
	sleep 1 # nothing may come back: there is no condition to wait for
	check_eq "$1: no child a second later" "" "$(children_of "$RPCD_PID")"
}
killed_when_over_the_limit "a flood" "$flood"
killed_when_over_the_limit "a flood ignoring SIGTERM" "trap '' TERM; $flood"

# Two calls at once each get their own reply.
ubus call file exec '{"command":"/bin/sh","params":["-c","sleep 0.4; echo slow"]}' > /tmp/slow &
slow=$!
xcall '{"command":"/bin/echo","params":["fast"]}'
check_eq "the fast call is not held up" "fast" "$(field stdout)"
wait "$slow"
check_eq "the slow call gets its own reply" 0 "$?"
out=$(cat /tmp/slow)
check_eq "the slow reply" "slow" "$(field stdout)"

# An empty PATH in the daemon: only "/" followed by the command is tried.
stop_rpcd
start_rpcd PATH=
cp /bin/busybox /tmp/busybox
xcall '{"command":"tmp/busybox","params":["echo","rooted"]}'
check_eq "an empty PATH searches the root" "0 rooted" "$rc $(field stdout)"
xcall '{"command":"sh","params":["-c","true"]}'
check_eq "an empty PATH finds no bare name" 4 "$rc"

finish
