# list and stat: entry names, links, stat fields and listings too large
# for one bus message.
. /test/common.sh
setup_daemons

# entry NAME: the table of entry NAME in the list reply $out, one
# "key=value" per line.
entry() {
	local i=1 name key value
	json_init
	json_load "$out"
	json_select entries || return 1
	while json_select "$i" 2>/dev/null; do
		json_get_var name name
		if [ "$name" = "$1" ]; then
			for key in type size mode uid gid; do
				json_get_var value "$key"
				echo "$key=$value"
			done
			return 0
		fi
		json_select ..
		i=$((i + 1))
	done
	return 1
}

entry_names() {
	local i=1 name
	json_init
	json_load "$out"
	json_select entries || return 0
	while json_select "$i" 2>/dev/null; do
		json_get_var name name
		echo "$name"
		json_select ..
		i=$((i + 1))
	done
}

mkdir -p /tmp/d/sub
printf 'hello' > /tmp/d/file
chmod 640 /tmp/d/file
ln -s /tmp/d/sub /tmp/d/dirlink
ln -s /tmp/d/gone /tmp/d/dangling
mkfifo /tmp/d/fifo

fcall list '{"path":"/tmp/d"}'
check_eq "list answers" 0 "$rc"
check_eq "entries, dangling link left out" "dirlink fifo file sub" "$(entry_names | sort | tr '\n' ' ' | sed 's/ $//')"
check_eq "a file's fields" "type=file size=5 mode=33184 uid=0 gid=0" "$(entry file | tr '\n' ' ' | sed 's/ $//')"
check_match "a link to a directory is a directory" "type=directory*" "$(entry dirlink | tr '\n' ' ')"
check_match "a FIFO" "type=fifo*" "$(entry fifo | tr '\n' ' ')"

fcall list '{"path":"/"}'
names=$(entry_names)
check_match "the root lists plain names" "*etc*" "$(echo "$names" | grep -x etc)"
check_eq "no . or .. entries" "" "$(echo "$names" | grep -x '\.\.\?')"

check_calls <<EOF
2|list|{"path":"/tmp/d/file"}
4|list|{"path":"/tmp/missing"}
0|list|{"path":"/tmp/d/dirlink"}
EOF

fcall stat '{"path":"/tmp/d/file"}'
check_eq "stat fields" "0 /tmp/d/file file 5 33184" "$rc $(field path) $(field type) $(field size) $(field mode)"
check_eq "stat times and inode" "$(stat -c '%X %Y %Z %i' /tmp/d/file)" \
	"$(field atime) $(field mtime) $(field ctime) $(field inode)"
fcall stat '{"path":"/tmp/d/dirlink"}'
check_eq "stat follows links" "0 directory" "$rc $(field type)"
fcall stat '{"path":"/dev/null"}'
check_eq "a character device" "char" "$(field type)"
check_calls <<EOF
4|stat|{"path":"/tmp/d/dangling"}
2|stat|{"path":"/tmp/d/file/x"}
EOF

# A listing that cannot travel in one bus message is refused as a whole.
mkdir /tmp/big
cd /tmp/big || exit 1
seq 1 6000 | sed 's/^/an-entry-name-long-enough-to-fill-the-reply-quickly-/' | xargs touch
cd / || exit 1
fcall list '{"path":"/tmp/big"}'
check_eq "an oversized listing is refused" 8 "$rc"
fcall stat '{"path":"/tmp/big"}'
check_eq "the daemon still answers" 0 "$rc"

finish
