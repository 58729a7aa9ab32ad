# network.interface dump against devices made in the sandbox's namespace:
# a bridge for lan, one end of a veth pair shared by wan (IPv4) and wan6
# (IPv6), an interface whose device is missing and one that is down.
. /lib-test/check.sh
. /lib-test/daemons.sh
. /usr/share/libubox/jshn.sh

make_devices() {
	ip link set lo up
	ip link add br-lan type bridge
	ip link set br-lan up
	ip addr add 192.0.2.1/24 dev br-lan
	# BusyBox names the far end veth0.
	ip link add v0 type veth peer name v1
	ip link set v0 up
	ip link set veth0 up
	ip addr add 198.51.100.2/24 dev v0
	ip -6 addr add 2001:db8:1::2/64 dev v0
	ip route add default via 198.51.100.1 dev v0
	ip -6 route add default via 2001:db8:1::1 dev v0 metric 512
	ip link add down0 type bridge
}

write_config() {
	mkdir -p /etc/config
	cat > /etc/config/network <<'CONF'
config interface 'wan6'
	option device 'v0'
	option proto 'dhcpv6'

config interface 'lan'
	option device 'br-lan'
	option proto 'static'
	option ipaddr '192.0.2.1'
	option netmask '255.255.255.0'

config interface 'wan'
	option device 'v0'
	option proto 'dhcp'

config interface 'gone'
	option device 'eth9'
	option proto 'static'
	option auto '0'

config interface 'idle'
	option device 'down0'
	option proto 'none'
CONF
}

# iface_field N NAME: field NAME of the Nth interface of $dump.
iface_field() {
	local value=""
	json_load "$dump"
	json_select interface
	json_select "$1"
	json_get_var value "$2"
	printf '%s' "$value"
}

# iface_list N ARRAY KEY...: "k1=v1 k2=v2" per entry of the Nth interface's
# ARRAY, entries joined by ";"; "none" when it has no such array.
iface_list() {
	local n="$1" array="$2" i=1 key value out=""
	shift 2
	json_load "$dump"
	json_select interface
	json_select "$n"
	json_is_a "$array" array || { printf none; return; }
	json_select "$array"
	while json_is_a "$i" object; do
		json_select "$i"
		for key in "$@"; do
			value=""
			json_get_var value "$key"
			out="$out$key=$value "
		done
		out="${out% };"
		json_select ..
		i=$((i + 1))
	done
	printf '%s' "${out%;}"
}

make_devices
write_config
start_ubusd
start_daemon network.interface /sbin/netifd

dump=$(ubus call network.interface dump)
check_eq "interfaces in name order" "gone idle lan wan wan6" \
	"$(for i in 1 2 3 4 5; do iface_field "$i" interface; printf ' '; done | sed 's/ $//')"

check_eq "missing device: not available, not up" "0 0 0" \
	"$(iface_field 1 available) $(iface_field 1 up) $(iface_field 1 autostart)"
check_eq "missing device: no addresses while down" "none" "$(iface_list 1 ipv4-address address)"
check_eq "device down: available, not up" "1 0 none" \
	"$(iface_field 2 available) $(iface_field 2 up) $(iface_field 2 proto)"

check_eq "lan up on its bridge" "1 br-lan br-lan static" \
	"$(iface_field 3 up) $(iface_field 3 device) $(iface_field 3 l3_device) $(iface_field 3 proto)"
check_eq "lan addresses" "address=192.0.2.1 mask=24" "$(iface_list 3 ipv4-address address mask)"
check_eq "lan: the kernel's own prefix route is not the interface's" "" "$(iface_list 3 route target)"

check_eq "wan: IPv4 address only" "address=198.51.100.2 mask=24|" \
	"$(iface_list 4 ipv4-address address mask)|$(iface_list 4 ipv6-address address)"
check_eq "wan: the IPv4 default route" "target=0.0.0.0 mask=0 nexthop=198.51.100.1" \
	"$(iface_list 4 route target mask nexthop)"
check_eq "wan6: IPv6 address only" "|address=2001:db8:1::2 mask=64" \
	"$(iface_list 5 ipv4-address address)|$(iface_list 5 ipv6-address address mask)"
check_eq "wan6: the IPv6 default route" "target=:: mask=0 nexthop=2001:db8:1::1 metric=512" \
	"$(iface_list 5 route target mask nexthop metric)"

ip link set br-lan down
dump=$(ubus call network.interface dump)
check_eq "a device taken down shows at the next dump" "0 1" "$(iface_field 3 up) $(iface_field 3 available)"

finish
