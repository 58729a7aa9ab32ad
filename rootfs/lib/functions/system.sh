# MAC address helpers.

. /usr/share/libubox/jshn.sh

# _dt_base: prints where the kernel exposes the device tree.
_dt_base() {
	local d
	for d in /sys/firmware/devicetree/base /proc/device-tree; do
		[ -d "$d" ] && echo "$d" && return 0
	done
	return 1
}

# get_mac_binary FILE: prints the 6-byte address that FILE holds as
# aa:bb:cc:dd:ee:ff; fails for anything that is not exactly 6 bytes.
get_mac_binary() {
	local mac
	[ -f "$1" ] || return 1
	mac=$(hexdump -v -e '1/1 "%02x:"' "$1" 2>/dev/null)
	case $mac in
	??:??:??:??:??:??:) echo "${mac%:}" ;;
	*) return 1 ;;
	esac
}

# get_mac_label_dt: the address of the device that the device tree's alias
# label-mac-device names, from its mac-address or else its
# local-mac-address property.
get_mac_label_dt() {
	local base node prop
	base=$(_dt_base) || return 0
	[ -f "$base/aliases/label-mac-device" ] || return 0
	node=$(cat "$base/aliases/label-mac-device" 2>/dev/null)
	# The alias is a node path; it must not lead out of the tree.
	case $node in
	/*) ;;
	*) return 0 ;;
	esac
	case /$node/ in
	*/../*) return 0 ;;
	esac
	for prop in mac-address local-mac-address; do
		get_mac_binary "$base$node/$prop" && return 0
	done
	return 0
}

# get_mac_label_json: system.label_macaddr of a non-empty /etc/board.json,
# read in a namespace of its own so that the caller's document stays.
get_mac_label_json() {
	local cfg=/etc/board.json mac= old_ns
	[ -s "$cfg" ] || return 0
	json_set_namespace label_mac old_ns
	json_init
	json_load_file "$cfg"
	if json_is_a system object; then
		json_select system
		json_get_var mac label_macaddr
	fi
	json_cleanup
	json_set_namespace "$old_ns"
	[ -n "$mac" ] && echo "$mac"
	return 0
}

# get_mac_label: the MAC address printed on the device's label.
get_mac_label() {
	local mac
	mac=$(get_mac_label_dt)
	[ -n "$mac" ] || mac=$(get_mac_label_json)
	[ -n "$mac" ] && echo "$mac"
	return 0
}
