# read: size limits, base64, empty files, directories, proc files, NUL
# bytes and paths that would block.
. /test/common.sh
setup_daemons

# make_file PATH SIZE: SIZE bytes of "a".
make_file() {
	head -c "$2" /dev/zero | tr '\0' a > "$1"
}

make_file /tmp/max 262143
make_file /tmp/over 262144
: > /tmp/empty
printf 'ab\000cd' > /tmp/nul
printf 'abc' > /tmp/three
printf 'abcd' > /tmp/four
mkfifo /tmp/fifo

fcall read '{"path":"/tmp/max"}'
data=$(big_field data)
check_eq "262,143 bytes are read whole" "0 262143" "$rc ${#data}"

fcall read '{"path":"/tmp/max","base64":true}'
data=$(big_field data)
check_eq "262,143 bytes give 349,524 base64 characters" "0 349524" "$rc ${#data}"
check_eq "base64 decodes to the file" "$(md5sum < /tmp/max)" "$(printf '%s' "$data" | base64 -d | md5sum)"

check_calls <<EOF
8|read|{"path":"/tmp/over"}
8|read|{"path":"/tmp/over","base64":true}
5|read|{"path":"/tmp/empty"}
5|read|{"path":"/tmp"}
5|read|{"path":"/dev/null"}
4|read|{"path":"/tmp/missing"}
2|read|{"path":"/tmp/three/x"}
EOF

fcall read '{"path":"/tmp/nul"}'
check_eq "text stops at a NUL byte" "0 ab" "$rc $(field data)"
fcall read '{"path":"/tmp/nul","base64":true}'
check_eq "base64 keeps the NUL byte" "YWIAY2Q=" "$(field data)"

while read -r file want; do
	fcall read "{\"path\":\"/tmp/$file\",\"base64\":true}"
	check_eq "base64 of $file" "$want" "$(field data)"
done <<EOF
three YWJj
four YWJjZA==
EOF

fcall read '{"path":"/tmp/three","base64":1}'
check_eq "base64 sent as a number reads text" "abc" "$(field data)"

fcall read '{"path":"/proc/version"}'
check_eq "a proc file of size 0 is read" "$(cat /proc/version)" "$(field data)"
fcall read '{"path":"/proc/self/maps"}'
data=$(field data)
check "at most 4096 bytes of a proc file" test "${#data}" -le 4096 -a "${#data}" -gt 0

# A FIFO without a writer must not hold up the daemon.
fcall read '{"path":"/tmp/fifo"}'
check_eq "a FIFO without a writer answers at once" 5 "$rc"
fcall stat '{"path":"/etc/passwd"}'
check_eq "the daemon still answers" 0 "$rc"

finish
