# write: creation modes under the daemon's mask, append and truncate, base64,
# missing directories, flush failures and paths that would block.
. /test/common.sh
setup_daemons

mode_of() {
	stat -c %a "$1"
}

fcall write '{"path":"/tmp/plain","data":"hello"}'
check_eq "write without mode" "0 666 hello" "$rc $(mode_of /tmp/plain) $(cat /tmp/plain)"

fcall write '{"path":"/tmp/m644","data":"x","mode":420}'
check_eq "write with mode 0644" "0 644" "$rc $(mode_of /tmp/m644)"

fcall write '{"path":"/tmp/setuid","data":"x","mode":3565}'
check_eq "set-user-ID and set-group-ID bits are dropped" "0 755" "$rc $(mode_of /tmp/setuid)"

echo old > /tmp/existing
chmod 600 /tmp/existing
fcall write '{"path":"/tmp/existing","data":"new","mode":511}'
check_eq "an existing file keeps its mode" "0 600 new" "$rc $(mode_of /tmp/existing) $(cat /tmp/existing)"

printf 'one' > /tmp/append
fcall write '{"path":"/tmp/append","data":"two","append":true}'
check_eq "append adds to the end" "0 onetwo" "$rc $(cat /tmp/append)"
fcall write '{"path":"/tmp/append","data":"three"}'
check_eq "without append the file is truncated" "0 three" "$rc $(cat /tmp/append)"
fcall write '{"path":"/tmp/append","data":""}'
check_eq "empty data truncates" "0 0" "$rc $(wc -c < /tmp/append)"
fcall write '{"path":"/tmp/created-empty","data":""}'
check_eq "empty data creates" "0 0" "$rc $(wc -c < /tmp/created-empty)"

fcall write '{"path":"/tmp/b64","data":"aGVs\nbG8=","base64":true}'
check_eq "base64 data is decoded" "0 hello" "$rc $(cat /tmp/b64)"
printf 'ab\000cd' > /tmp/binary.want
fcall write '{"path":"/tmp/binary","data":"YWIAY2Q=","base64":true}'
check_file "binary data is written whole" /tmp/binary.want /tmp/binary

echo keep > /tmp/keep
fcall write '{"path":"/tmp/keep","data":"not base64!","base64":true}'
check_eq "invalid base64 answers 9 and leaves the file" "9 keep" "$rc $(cat /tmp/keep)"

mkfifo /tmp/fifo
check_calls <<EOF
2|write|{"path":"/tmp/nodata"}
4|write|{"path":"/tmp/missing-dir/file","data":"x"}
2|write|{"path":"/tmp/plain/below","data":"x"}
2|write|{"path":"/dev/null","data":"x"}
9|write|{"path":"/tmp/fifo","data":"x"}
9|write|{"path":"/tmp","data":"x"}
EOF
check "nothing created without data" test ! -e /tmp/nodata

fcall stat '{"path":"/etc/passwd"}'
check_eq "the daemon still answers" 0 "$rc"

# A write cut short (here by a file-size limit of 1 KiB, as by a file system
# that fills up) answers an error, not success with part of the data.
stop_rpcd
start_daemon file sh -c 'trap "" XFSZ; ulimit -f 2; exec /sbin/rpcd -t 1'
RPCD_PID=$DAEMON_PID
fcall write "{\"path\":\"/tmp/limited\",\"data\":\"$(head -c 2000 /dev/zero | tr '\0' a)\"}"
check_eq "a write cut short answers 9" 9 "$rc"
fcall write '{"path":"/tmp/small","data":"fits"}'
check_eq "a write within the limit" "0 fits" "$rc $(cat /tmp/small)"

finish
