# The label-MAC lookup: device tree first, then the board description.
. /lib-test/check.sh
. /lib/functions/system.sh

dt=/sys/firmware/devicetree/base
node=$dt/ahb/eth@19000000

# set_tree ALIAS [PROPERTY BYTES]...: a fresh stand-in device tree.
set_tree() {
	rm -rf "$dt"
	mkdir -p "$dt/aliases" "$node"
	[ -n "$1" ] && printf '%s\0' "$1" >"$dt/aliases/label-mac-device"
	shift
	while [ $# -ge 2 ]; do
		printf "$2" >"$node/$1"
		shift 2
	done
}

rm -f /etc/board.json

set_tree /ahb/eth@19000000 mac-address '\000\003\177\252\273\314' local-mac-address '\002\000\000\000\000\001'
check_eq "mac-address of the aliased node" 00:03:7f:aa:bb:cc "$(get_mac_label)"

set_tree /ahb/eth@19000000 local-mac-address '\002\000\000\000\000\001'
check_eq "local-mac-address when there is no mac-address" 02:00:00:00:00:01 "$(get_mac_label)"

set_tree /ahb/eth@19000000 mac-address '\001\002\003\004\005' local-mac-address '\002\000\000\000\000\002'
check_eq "a property that is no 6-byte address is passed over" 02:00:00:00:00:02 "$(get_mac_label)"

printf '{"system":{"label_macaddr":"00:11:22:33:44:55"}}' >/etc/board.json
set_tree ""
check_eq "without the alias the board description answers" 00:11:22:33:44:55 "$(get_mac_label)"

set_tree /../../etc mac-address '\000\000\000\000\000\001'
check_eq "an alias leading out of the tree is ignored" 00:11:22:33:44:55 "$(get_mac_label)"

set_tree /no/such/node
rm /etc/board.json
check_eq "nothing known, nothing printed" "" "$(get_mac_label)"
: >/etc/board.json
check_eq "an empty board description is not read" "" "$(get_mac_label 2>&1)"

printf '{"system":{"label_macaddr":"00:11:22:33:44:55"}}' >/etc/board.json
json_init
json_add_string mine 1
mac=$(get_mac_label_json)
get_mac_label_json >/dev/null
check_eq "the caller's document stays" '{ "mine": "1" }' "$(json_dump)"
check_eq "json fallback" 00:11:22:33:44:55 "$mac"

finish
