# The board description document: writer operations, switch derivation,
# board_detect and the board scripts.
. /lib-test/check.sh
. /lib/functions/uci-defaults.sh

CFG=/tmp/board.json

# doc NAME EXPECTED OPERATION...: each operation (one shell command line) on
# a fresh document; the result in compact form must equal EXPECTED.
doc() {
	local name="$1" want="$2" op
	shift 2
	json_init
	for op in "$@"; do
		eval "$op"
	done
	check_eq "$name" "$want" "$(json_dump)"
}

doc "blank-separated devices become ports" \
	'{ "network": { "lan": { "ports": [ "eth0", "usb0" ], "protocol": "static" } } }' \
	'ucidef_set_interface_lan "eth0 usb0"'
doc "ports are appended to, duplicates kept" \
	'{ "network": { "lan": { "ports": [ "eth0", "usb0", "eth0", "eth2" ], "protocol": "static" } } }' \
	'ucidef_set_interface_lan "eth0 usb0"' 'ucidef_set_interface_lan "eth0 eth2"'
doc "a single device is replaced in place" \
	'{ "network": { "lan": { "device": "eth1", "protocol": "static" }, "wan": { "device": "eth2", "protocol": "dhcp" } } }' \
	'ucidef_set_interfaces_lan_wan eth0 eth2' 'ucidef_set_interface_lan eth1'
doc "an empty device ends the pairs before the protocol" \
	'{ "network": { "lan": { "protocol": "static" } } }' \
	'ucidef_set_interface_lan "" dhcp'
doc "other roles default to protocol none" \
	'{ "network": { "guest": { "device": "eth3", "protocol": "none" } } }' \
	'ucidef_set_interface guest device eth3'
doc "a trailing option without a value is dropped" \
	'{ "network": { "x": { "ipaddr": "10.0.0.1", "protocol": "none" } } }' \
	'ucidef_set_interface x ipaddr 10.0.0.1 netmask'
doc "a MAC address creates the role record" \
	'{ "network": { "wan": { "macaddr": "00:11:22:33:44:55", "protocol": "dhcp" } } }' \
	'ucidef_set_interface_macaddr wan 00:11:22:33:44:55'
doc "no role, no effect" '{ }' 'ucidef_set_interface "" device eth0'

doc "switch example 1" \
	'{ "switch": { "switch0": { "enable": true, "reset": true, "ports": [ { "num": 0, "device": "eth1", "need_tag": false, "want_untag": false }, { "num": 2, "role": "lan" }, { "num": 3, "role": "lan" }, { "num": 4, "role": "lan" }, { "num": 5, "role": "lan" }, { "num": 6, "device": "eth0", "need_tag": false, "want_untag": false }, { "num": 1, "role": "wan" } ], "roles": [ { "role": "lan", "ports": "2 3 4 5 0t", "device": "eth1.1" }, { "role": "wan", "ports": "1 6t", "device": "eth0.2" } ] } }, "network": { "lan": { "device": "eth1.1", "protocol": "static" }, "wan": { "device": "eth0.2", "protocol": "dhcp" } } }' \
	'ucidef_add_switch switch0 0@eth1 2:lan 3:lan 4:lan 5:lan 6@eth0 1:wan'
doc "switch example 2: indexes and an untagged CPU port" \
	'{ "switch": { "switch0": { "enable": true, "reset": true, "ports": [ { "num": 0, "role": "lan", "index": 4 }, { "num": 1, "role": "lan", "index": 3 }, { "num": 2, "role": "lan", "index": 2 }, { "num": 3, "role": "lan", "index": 1 }, { "num": 5, "device": "eth0", "need_tag": false, "want_untag": true } ], "roles": [ { "role": "lan", "ports": "0 1 2 3 5", "device": "eth0" } ] } }, "network": { "lan": { "device": "eth0", "protocol": "static" } } }' \
	'ucidef_add_switch switch0 0:lan:4 1:lan:3 2:lan:2 3:lan:1 5u@eth0'

# switch_roles NAME SPEC...: just the role records and the network roles.
switch_roles() {
	local name="$1" roles
	shift
	json_init
	ucidef_add_switch "$@"
	json_select switch
	json_select switch0
	json_get_keys roles roles
	json_select roles
	out=
	for r in $roles; do
		json_select "$r"
		json_get_vars role ports device
		out="$out[$role|$ports|$device]"
		json_select ..
	done
	json_select ""
	check_eq "$name" "$want" "$out"
}

want='[lan|2 0t|eth0.1]'
switch_roles "a tagged CPU port" switch0 0@eth0 2:lan
want='[lan|2 0t|eth0.1]'
switch_roles "ut marks both flags and stays tagged" switch0 0ut@eth0 2:lan
want='[lan|2 5|eth0]'
switch_roles "a u CPU port is untagged" switch0 5u@eth0 2:lan
want='[lan|1 0t|eth0.1][wan|2 6t|eth1.2][guest|3 0t|eth0.3]'
switch_roles "roles are dealt to the CPU ports in turn" switch0 0@eth0 6@eth1 1:lan 2:wan 3:guest
want='[lan|2 0t|eth0.1]'
switch_roles "bad specifications are skipped" switch0 5@ x:lan lan 0@eth0 :lan 2:lan 9
want='[lan|2 0t|eth0.1][wan|3 0t|eth0.2][lan|4 0t|eth0.3]'
switch_roles "a role split by another gets two records" switch0 0@eth0 2:lan 3:wan 4:lan

json_select network
json_select lan
json_get_var device device
json_get_values ports ports
json_select ""
check_eq "the first VLAN stays the role's device" eth0.1 "$device"
check_eq "the second joins the role's ports" "eth0.1 eth0.3" "$ports"

json_init
ucidef_add_switch switch0 5@ x:lan
check_eq "ignored specifications leave no port record" \
	'{ "switch": { "switch0": { "enable": true, "reset": true, "ports": [ ] } } }' "$(json_dump)"

doc "switch attributes are typed" \
	'{ "switch": { "switch0": { "a": true, "b": false, "c": 2, "d": "10", "e": "0x10" } } }' \
	'ucidef_add_switch_attr switch0 a true' 'ucidef_add_switch_attr switch0 b false' \
	'ucidef_add_switch_attr switch0 c 2' 'ucidef_add_switch_attr switch0 d 10' \
	'ucidef_add_switch_attr switch0 e 0x10'
doc "port attributes land on the matching port only" \
	'{ "switch": { "switch0": { "enable": true, "reset": true, "ports": [ { "num": 0, "device": "eth0", "need_tag": false, "want_untag": false }, { "num": 1, "role": "lan", "attr": { "led": 6 } } ], "roles": [ { "role": "lan", "ports": "1 0t", "device": "eth0.1" } ] } }, "network": { "lan": { "device": "eth0.1", "protocol": "static" } } }' \
	'ucidef_add_switch switch0 0@eth0 1:lan' 'ucidef_add_switch_port_attr switch0 1 led 6' \
	'ucidef_add_switch_port_attr switch0 7 led 5' 'ucidef_add_switch_port_attr nosuch 1 led 5'
doc "MIB settings are integers" \
	'{ "switch": { "switch0": { "ar8xxx_mib_type": 1, "ar8xxx_mib_poll_interval": 500 } } }' \
	'ucidef_set_ar8xxx_switch_mib switch0 1 500'

doc "LED defaults" \
	'{ "led": { "rssi": { "name": "R", "sysfs": "g:r", "type": "rssi", "iface": "wlan0", "minq": "1", "maxq": "40", "offset": "0", "factor": "1" }, "net": { "name": "N", "sysfs": "g:n", "type": "netdev", "device": "eth0", "mode": "link tx rx" }, "wan-amber": { "name": "W", "sysfs": "a:w", "trigger": "", "type": "gpio", "gpio": 12, "inverted": true } } }' \
	'ucidef_set_led_rssi rssi R g:r wlan0 1 40' 'ucidef_set_led_netdev net N g:n eth0' \
	'ucidef_set_led_gpio wan-amber W a:w 12 1'
doc "LED operations of the trigger kind, timers and switches" \
	'{ "led": { "a": { "name": "A", "sysfs": "s:a", "trigger": "ata1" }, "t": { "name": "T", "sysfs": "s:t", "type": "oneshot", "trigger": "oneshot", "delayon": 100, "delayoff": 200 }, "s": { "name": "S", "sysfs": "s:s", "trigger": "switch0", "type": "switch", "mode": "", "port_mask": "0x04", "speed_mask": "" }, "u": { "name": "U", "sysfs": "s:u", "type": "usbport", "ports": [ "usb1-port1", "usb2-port1" ] } } }' \
	'ucidef_set_led_ataport a A s:a 1' 'ucidef_set_led_oneshot t T s:t 100 200' \
	'ucidef_set_led_switch s S s:s switch0 0x04' 'ucidef_set_led_usbport u U s:u usb1-port1' \
	'ucidef_set_led_usbport u U s:u usb2-port1'
doc "a repeated LED operation replaces fields in place" \
	'{ "led": { "x": { "name": "Y", "sysfs": "s:y", "default": "0", "trigger": "usb-host" } } }' \
	'ucidef_set_led_default x X s:x 1' 'ucidef_set_led_usbhost x X s:x' 'ucidef_set_led_default x Y s:y 0'
doc "GPIO switches, monitors, system and DSL" \
	'{ "gpioswitch": { "poe": { "name": "PoE", "pin": "17", "default": 0 } }, "rssimon": { "wlan0": { "refresh": 200 } }, "system": { "compat_version": "1.0", "label_macaddr": "", "ntpserver": [ "a", "b", "c" ] }, "dsl": { "modem": { "type": "vdsl", "annex": "b", "firmware": "fw", "tone": "av", "xfer_mode": "ptm" } } }' \
	'ucidef_add_gpio_switch poe PoE 17' 'ucidef_set_rssimon wlan0 200' 'ucidef_set_compat_version' \
	'ucidef_set_label_macaddr' 'ucidef_set_ntpserver a b' 'ucidef_set_ntpserver c' \
	'ucidef_add_adsl_modem a fw' 'ucidef_add_vdsl_modem b av ptm'

# Opening an existing file keeps its order; new members follow.
printf '{"model":{"id":"x"},"network":{"lan":{"device":"eth0","protocol":"static"}},"led":{}}' >"$CFG"
mkdir -p /tmp/sysinfo
echo "other" >/tmp/sysinfo/board_name
board_config_update
ucidef_set_interface_lan eth9
ucidef_set_hostname h
check_eq "loading keeps the member order, model is not refilled" \
	'{ "model": { "id": "x" }, "network": { "lan": { "device": "eth9", "protocol": "static" } }, "led": { }, "system": { "hostname": "h" } }' \
	"$(json_dump)"

: >"$CFG"
err=$(board_config_update 2>&1 >/dev/null)
check_eq "an empty file loads as nothing, with the message" "Failed to parse message data" "$err"
board_config_update 2>/dev/null
check_eq "and model is created from sysinfo" '{ "model": { "id": "other" } }' "$(json_dump)"

# board_detect and this system's board scripts.
rm -f /etc/board.json
echo "rorode,rar225-outdoor-v1" >/tmp/sysinfo/board_name
printf 'RO-Rode RAR225-Rororur v1\n\n' >/tmp/sysinfo/model
check_status "board_detect builds this board's document" 0 board_detect
check_file "this board's document" /test/golden/board.json /etc/board.json

echo '{"kept":1}' >/tmp/kept.json
echo 'exit 1' >/etc/board.d/00_fail
chmod +x /etc/board.d/00_fail
check_status "board_detect on a file with content" 0 board_detect /tmp/kept.json
check_eq "leaves it alone" '{"kept":1}' "$(cat /tmp/kept.json)"

# A failing script loses only its own additions.
printf '. /lib/functions/uci-defaults.sh\nboard_config_update\nucidef_set_hostname lost\nexit 1\n' >/etc/board.d/50_broken
chmod +x /etc/board.d/50_broken
rm -f /tmp/chain.json
board_detect /tmp/chain.json
check_match "a script stopping part-way costs only its own part" '*"lan"*' "$(cat /tmp/chain.json)"
check_fails "its additions are gone" grep -q lost /tmp/chain.json
rm /etc/board.d/50_broken /etc/board.d/00_fail

echo generic-board >/tmp/sysinfo/board_name
rm -f /tmp/generic.json
board_detect /tmp/generic.json
json_load_file /tmp/generic.json
json_get_keys roles network
check_eq "a board without a row gets lan and wan" "lan wan" "$roles"

# The fallback script, on its own.
mkdir -p /tmp/only.d
run_fallback() {
	rm -f "$CFG"
	(. /etc/board.d/99-default_network)
	json_load_file "$CFG"
	json_get_keys roles network
}
run_fallback
check_eq "fallback without eth1" "lan" "$roles"
mkdir -p /sys/class/net/eth1 2>/dev/null
if [ -d /sys/class/net/eth1 ]; then
	run_fallback
	check_eq "fallback with eth1" "lan wan" "$roles"
fi
echo '{"network":{"x":{}}}' >"$CFG"
(. /etc/board.d/99-default_network)
check_eq "fallback leaves a document with network alone" '{"network":{"x":{}}}' "$(cat "$CFG")"

rm -rf /etc/board.d
rm -f /etc/board.json
check_status "board_detect without board.d and file fails" 1 board_detect

finish
