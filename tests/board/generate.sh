# config_generate against the real uci tool: one directory of cases/ per
# scenario, holding the board description (board.json), an optional setup
# script, the expected committed packages (network, system), an optional
# exit status (status), files that must not exist (absent), the number of
# section names the run prints (sections) and extra checks (check). When the
# sandbox hides IPv6 only the cases with a network.no-ipv6 run, and the
# ".no-ipv6" golden files take the place of the plain ones.
# With REGEN set to a writable directory the produced packages are copied
# there instead, to review as new golden files.
. /lib-test/check.sh

suffix=
[ -e /proc/sys/net/ipv6 ] || suffix=.no-ipv6

mkdir -p /tmp/sysinfo /etc/config
echo "rorode,rar225-outdoor-v1" >/tmp/sysinfo/board_name
echo "RO-Rode RAR225-Rororur v1" >/tmp/sysinfo/model
cp -a /etc/board.d /tmp/board.d.orig

reset() {
	rm -rf /etc/config/network /etc/config/system /etc/board.json /tmp/.uci /etc/board.d
	mkdir -m 0700 /tmp/.uci
	cp -a /tmp/board.d.orig /etc/board.d
}

# golden CASE PACKAGE: the expected file for this sandbox, if any.
golden() {
	if [ -f "$1/$2$suffix" ]; then
		echo "$1/$2$suffix"
	elif [ -f "$1/$2" ]; then
		echo "$1/$2"
	fi
}

for dir in /test/cases/*; do
	name=${dir##*/}
	if [ -n "$suffix" ] && [ ! -f "$dir/network$suffix" ]; then
		continue
	fi
	reset
	[ -f "$dir/board.json" ] && cp "$dir/board.json" /etc/board.json
	[ -f "$dir/setup" ] && (. "$dir/setup")

	config_generate >/tmp/out 2>/tmp/err
	status=$?

	if [ -n "$REGEN" ]; then
		mkdir -p "$REGEN/$name"
		for pkg in network system; do
			[ -f "/etc/config/$pkg" ] && cp "/etc/config/$pkg" "$REGEN/$name/$pkg$suffix"
		done
		continue
	fi

	want=0
	[ -f "$dir/status" ] && read -r want <"$dir/status"
	check_eq "$name: exit status" "$want" "$status"
	for pkg in network system; do
		file=$(golden "$dir" "$pkg")
		[ -n "$file" ] && check_file "$name: /etc/config/$pkg" "$file" "/etc/config/$pkg"
	done
	if [ -f "$dir/absent" ]; then
		while read -r f; do
			case $f in
			board.json) f=/etc/board.json ;;
			*) f=/etc/config/$f ;;
			esac
			check_fails "$name: no $f" test -e "$f"
		done <"$dir/absent"
	fi
	check_eq "$name: standard output holds only section names" "" "$(grep -v '^cfg[0-9a-f]\{6\}$' /tmp/out)"
	if [ -f "$dir/sections" ]; then
		read -r want <"$dir/sections"
		check_eq "$name: one line per anonymous section" "$want" "$(wc -l </tmp/out)"
	fi
	check_fails "$name: the PPPoE password is never printed" grep -q kelmigor /tmp/out /tmp/err
	[ -f "$dir/check" ] && . "$dir/check"
done

finish
