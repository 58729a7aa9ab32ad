# A tiny assertion library for system tests under BusyBox ash.
#
#   . /lib-test/check.sh
#   check "uci set works" uci set network.lan.proto=dhcp
#   check_eq "proto" "dhcp" "$(uci get network.lan.proto)"
#   check_file "committed file" /test/golden/network /etc/config/network
#   finish        # prints "N passed, N failed" and exits non-zero on a failure
#
# Each check prints "ok - NAME" or "FAIL - NAME" with what differed.

_check_passed=0
_check_failed=0

pass() {
	_check_passed=$((_check_passed + 1))
	echo "ok - $1"
}

fail() {
	_check_failed=$((_check_failed + 1))
	echo "FAIL - $1"
	shift
	[ $# -gt 0 ] && printf '    %s\n' "$@"
	return 0
}

# check NAME COMMAND...: COMMAND must succeed.
check() {
	local name="$1"
	shift
	if "$@"; then pass "$name"; else fail "$name" "command failed ($?): $*"; fi
}

# check_fails NAME COMMAND...: COMMAND must fail.
check_fails() {
	local name="$1"
	shift
	if "$@"; then fail "$name" "command succeeded: $*"; else pass "$name"; fi
}

# check_status NAME EXPECTED COMMAND...: COMMAND must end with that status.
check_status() {
	local name="$1" want="$2" got
	shift 2
	"$@"
	got=$?
	if [ "$got" = "$want" ]; then pass "$name"; else fail "$name" "status $got, expected $want: $*"; fi
}

# check_eq NAME EXPECTED ACTUAL
check_eq() {
	if [ "$2" = "$3" ]; then
		pass "$1"
	else
		fail "$1" "expected: $2" "actual:   $3"
	fi
}

# check_match NAME PATTERN ACTUAL: ACTUAL must match the shell pattern.
check_match() {
	case "$3" in
	$2) pass "$1" ;;
	*) fail "$1" "pattern: $2" "actual:  $3" ;;
	esac
}

# check_file NAME EXPECTED_FILE ACTUAL_FILE: byte-for-byte equal.
check_file() {
	if cmp -s "$2" "$3"; then
		pass "$1"
	else
		fail "$1" "$3 differs from $2:"
		diff -u "$2" "$3" 2>&1 | head -n 40 | sed 's/^/    /'
	fi
}

finish() {
	echo "$_check_passed passed, $_check_failed failed"
	[ "$_check_failed" -eq 0 ]
	exit $?
}
