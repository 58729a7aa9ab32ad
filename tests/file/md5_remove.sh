# md5 and remove: digests of files and links, refusals of other types, and
# removal of links and trees, including one that fails half way.
. /test/common.sh
setup_daemons

printf 'abc' > /tmp/abc
: > /tmp/empty
ln -s /tmp/abc /tmp/abclink
mkfifo /tmp/fifo

while read -r path want; do
	fcall md5 "{\"path\":\"$path\"}"
	check_eq "md5 of $path" "0 $want" "$rc $(field md5)"
done <<EOF
/tmp/abc 900150983cd24fb0d6963f7d28e17f72
/tmp/abclink 900150983cd24fb0d6963f7d28e17f72
/tmp/empty d41d8cd98f00b204e9800998ecf8427e
/etc/passwd $(md5sum /etc/passwd | cut -d' ' -f1)
EOF

check_calls <<EOF
8|md5|{"path":"/tmp"}
8|md5|{"path":"/tmp/fifo"}
8|md5|{"path":"/dev/null"}
4|md5|{"path":"/tmp/missing"}
EOF

# remove
fcall remove '{"path":"/tmp/abc"}'
check_eq "a file is removed" "0 gone" "$rc $([ -e /tmp/abc ] || echo gone)"
fcall remove '{"path":"/tmp/abc"}'
check_eq "a missing file" 4 "$rc"

mkdir -p /tmp/target/keep
ln -s /tmp/target /tmp/tlink
fcall remove '{"path":"/tmp/tlink"}'
check_eq "a link to a directory: only the link goes" "0 gone kept" \
	"$rc $([ -L /tmp/tlink ] || echo gone) $([ -d /tmp/target/keep ] && echo kept)"

ln -s /tmp/missing /tmp/dangling
fcall remove '{"path":"/tmp/dangling"}'
check_eq "a dangling link is removed" "0 gone" "$rc $([ -L /tmp/dangling ] || echo gone)"

mkdir -p /tmp/t/a/b/c /tmp/t/e
touch /tmp/t/f /tmp/t/a/g /tmp/t/a/b/c/h
ln -s /tmp/target /tmp/t/a/link
fcall remove '{"path":"/tmp/t/"}'
check_eq "a tree is removed" "0 gone kept" "$rc $([ -e /tmp/t ] || echo gone) $([ -d /tmp/target/keep ] && echo kept)"

# /tmp/tree/ro is a read-only mount: the walk stops at its first file.
touch /tmp/tree/before /tmp/tree/after
fcall remove '{"path":"/tmp/tree"}'
check_eq "a tree that fails half way answers 9" 9 "$rc"
check "the read-only part stays" test -f /tmp/tree/ro/sub/file
check "the tree itself stays" test -d /tmp/tree

finish
