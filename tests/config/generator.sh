# Every use the first-boot generator makes of the store, in its order and
# forms: quiet batches with quoted values and bare exceptions, anonymous
# sections addressed as @type[-1] by later lines and by single commands,
# quiet and loud single commands, and one commit of all packages.
. /lib-test/check.sh
mkdir -p /etc/config

generate_network() {
	[ -e /etc/config/network ] || : > /etc/config/network
	uci -q batch <<-'EOF'
		delete network.loopback
		set network.loopback='interface'
		set network.loopback.device='lo'
		set network.loopback.proto='static'
		set network.loopback.ipaddr='127.0.0.1'
		set network.loopback.netmask='255.0.0.0'
		delete network.globals
		set network.globals='globals'
		set network.globals.ula_prefix='auto'
	EOF
	uci -q batch <<-'EOF'
		add network device
		set network.@device[-1].name='br-lan'
		set network.@device[-1].type='bridge'
	EOF
	uci add_list "network.@device[-1].ports=eth0"
	uci add_list "network.@device[-1].ports=eth1"
	uci -q batch <<-'EOF'
		delete network.lan
		set network.lan='interface'
		set network.lan.device='br-lan'
		set network.lan.proto='none'
		set network.lan.proto='static'
		set network.lan.ipaddr='192.168.1.1'
		set network.lan.netmask='255.255.255.0'
	EOF
	uci set "network.lan.ip6assign=60"
	uci -q batch <<-'EOF'
		set network.switch0=device
		set network.switch0.name=switch0
		set network.switch0.type=bridge
		set network.switch0.macaddr=02:00:00:00:00:01
		add network switch
		set network.@switch[-1].name='switch0'
		set network.@switch[-1].reset='1'
		set network.@switch[-1].enable_vlan='1'
		add network switch_vlan
		set network.@switch_vlan[-1].device='switch0'
		set network.@switch_vlan[-1].vlan='1'
		set network.@switch_vlan[-1].ports='1 2 3 4 0t'
		add network switch_port
		set network.@switch_port[-1].device='switch0'
		set network.@switch_port[-1].port=2
	EOF
	uci -q set "network.@switch_port[-1].led=6"
	uci -q set "network.@switch_port[-1].label=port two"
}

generate_system() {
	[ -e /etc/config/system ] || : > /etc/config/system
	uci -q batch <<-'EOF'
		delete system.@system[0]
		add system system
		set system.@system[-1].hostname='Tarsinu'
		set system.@system[-1].timezone='UTC'
		set system.@system[-1].ttylogin='0'
		set system.@system[-1].log_size='64'
		set system.@system[-1].urandom_seed='0'
		delete system.ntp
		set system.ntp='timeserver'
		set system.ntp.enabled='1'
		set system.ntp.enable_server='0'
		add_list system.ntp.server='0.pool.example'
		add_list system.ntp.server='1.pool.example'
	EOF
	uci -q set "system.@system[-1].hostname=ap-1"
	uci -q set "system.@system[-1].compat_version=1.0"
	uci -q delete system.ntp.server
	uci -q add_list "system.ntp.server=time.example"
	uci -q batch <<-'EOF'
		delete system.led_usb
		set system.led_usb='led'
		set system.led_usb.name='USB'
		set system.led_usb.sysfs='green:usb'
	EOF
	uci set "system.led_usb.trigger=usbport"
	uci add_list "system.led_usb.port=usb1-port1"
}

umask 077
generate_network > /tmp/out 2> /tmp/err
generate_system >> /tmp/out 2>> /tmp/err
check_eq "nothing on standard error" "" "$(cat /tmp/err)"
check_eq "one generated name per added section" "5" "$(grep -c '^cfg[0-9a-f]\{6\}$' /tmp/out)"
check_eq "nothing else on standard output" "5" "$(wc -l < /tmp/out)"
check_eq "everything is staged, nothing written" "0 0" \
	"$(wc -c < /etc/config/network) $(wc -c < /etc/config/system)"
check_status "commit of all packages" 0 uci commit
check_file "network, byte for byte" /test/golden/generated-network /etc/config/network
check_file "system, byte for byte" /test/golden/generated-system /etc/config/system
check_eq "the files are private" "-rw------- -rw-------" \
	"$(ls -l /etc/config/network | cut -c1-10) $(ls -l /etc/config/system | cut -c1-10)"
check_eq "no staged change is left" "" "$(ls -A /tmp/.uci)"

# An interrupted run leaves its changes staged; the next run goes over them.
rm -rf /etc/config/* /tmp/.uci
generate_network > /dev/null 2>&1
generate_system > /dev/null 2>&1
generate_network > /dev/null 2>&1
generate_system > /dev/null 2>/tmp/err
uci commit
check_eq "over staged changes: still no message" "" "$(cat /tmp/err)"
check_eq "named sections exist once" "1 1 1 1" "$(grep -c "^config interface 'lan'" /etc/config/network) \
$(grep -c "^config globals 'globals'" /etc/config/network) $(grep -c "^config timeserver 'ntp'" /etc/config/system) \
$(grep -c "^config led 'led_usb'" /etc/config/system)"
check_eq "anonymous network sections are added again" "2 2 2" "$(grep -c '^config device$' /etc/config/network) \
$(grep -c '^config switch$' /etc/config/network) $(grep -c '^config switch_port$' /etc/config/network)"
check_eq "the anonymous system section is replaced" "1" "$(grep -c '^config system$' /etc/config/system)"
check_eq "the second bridge has its own ports" "eth0 eth1" "$(uci get 'network.@device[-1].ports')"
check_file "system is as after one run" /test/golden/generated-system /etc/config/system
finish
