# Registration, arguments, sessions and canonical paths, shared by every
# path method.
. /test/common.sh
setup_daemons

FULL=$(login full)
LISTER=$(login lister)
TMPREADER=$(login tmpreader)
check_match "logins give sessions" "????????????????????????????????" "$FULL"
check_match "limited logins give sessions" "????????????????????????????????" "$LISTER"

signature=$(ubus list -v file)
for m in read write list stat md5 remove exec; do
	check_match "object announces $m" "*\"$m\"*" "$signature"
done

mkdir -p /tmp/allowed
echo hello > /tmp/allowed/file

# The path argument: absent or not a string 2, empty 9.
check_calls <<EOF
2|read|{}
2|write|{"data":"x"}
2|list|{}
2|stat|{}
2|md5|{}
2|remove|{}
9|read|{"path":""}
9|write|{"path":"","data":"x"}
9|list|{"path":""}
9|stat|{"path":""}
9|md5|{"path":""}
9|remove|{"path":""}
2|read|{"path":5}
2|stat|{"path":5}
2|remove|{"path":true}
EOF

# Sessions: none passes, a non-string one counts as none, unknown and null
# sessions are denied.
check_calls <<EOF
0|stat|{"path":"/etc/passwd"}
0|stat|{"path":"/etc/passwd","ubus_rpc_session":5}
6|stat|{"path":"/etc/passwd","ubus_rpc_session":"0123456789abcdef0123456789abcdef"}
6|stat|{"path":"/etc/passwd","ubus_rpc_session":"$NULL_SESSION"}
6|read|{"path":"/etc/passwd","ubus_rpc_session":"$NULL_SESSION"}
0|read|{"path":"/etc/passwd","ubus_rpc_session":"$FULL"}
EOF

# A session holding only "/*" with "list".
check_calls <<EOF
0|stat|{"path":"/etc/passwd","ubus_rpc_session":"$LISTER"}
0|list|{"path":"/etc","ubus_rpc_session":"$LISTER"}
6|read|{"path":"/etc/passwd","ubus_rpc_session":"$LISTER"}
6|md5|{"path":"/etc/passwd","ubus_rpc_session":"$LISTER"}
6|write|{"path":"/tmp/x","data":"x","ubus_rpc_session":"$LISTER"}
6|remove|{"path":"/tmp/allowed/file","ubus_rpc_session":"$LISTER"}
6|stat|{"path":"etc/passwd","ubus_rpc_session":"$LISTER"}
6|list|{"path":"etc","ubus_rpc_session":"$LISTER"}
EOF
check "file kept after denied remove" test -f /tmp/allowed/file
check "nothing written after denied write" test ! -e /tmp/x

# The check comes before the stat: a denied caller cannot probe for paths.
check_calls <<EOF
6|read|{"path":"/nonexistent","ubus_rpc_session":"$TMPREADER"}
4|read|{"path":"/nonexistent","ubus_rpc_session":"$FULL"}
4|stat|{"path":"/nonexistent","ubus_rpc_session":"$LISTER"}
EOF

# Rules are matched against the canonical path, so ".." cannot climb out.
check_calls <<EOF
0|read|{"path":"/tmp/allowed/file","ubus_rpc_session":"$TMPREADER"}
0|read|{"path":"/tmp//allowed/./file","ubus_rpc_session":"$TMPREADER"}
6|read|{"path":"/tmp/allowed/../../etc/passwd","ubus_rpc_session":"$TMPREADER"}
6|read|{"path":"/tmp/allowed/..","ubus_rpc_session":"$TMPREADER"}
EOF

# stat answers with the canonical path.
while read -r given canonical; do
	fcall stat "{\"path\":\"$given\"}"
	check_eq "canonical form of $given" "0 $canonical" "$rc $(field path)"
done <<EOF
/etc//config/ /etc/config
//etc//passwd /etc/passwd
/etc/./passwd /etc/passwd
/tmp/../etc/passwd /etc/passwd
/../../etc /etc
/// /
/tmp/allowed/.. /tmp
EOF

finish
