# Writer operations of the board description document (/etc/board.json).
#
# A board script opens the document with board_config_update, describes the
# board with the ucidef_* operations and writes it back with
# board_config_flush; board_detect names the file in $CFG. Every operation
# starts at the top of the document and goes back there, selects each object
# on its path when it exists and creates it when it does not, so a repeated
# operation replaces the members it writes in place and appends to arrays.

. /lib/functions.sh
. /usr/share/libubox/jshn.sh

# _ucidef_select_object KEY / _ucidef_select_array KEY: select the member,
# creating it empty when it is missing or of another type.
_ucidef_select_object() {
	if json_is_a "$1" object; then
		json_select "$1"
	else
		json_add_object "$1"
	fi
}

_ucidef_select_array() {
	if json_is_a "$1" array; then
		json_select "$1"
	else
		json_add_array "$1"
	fi
}

# _ucidef_read_file FILE VAR: VAR gets the file's text less trailing newlines.
_ucidef_read_file() {
	local __line __text= __nl='
'
	while IFS= read -r __line || [ -n "$__line" ]; do
		__text="$__text$__line$__nl"
	done <"$1"
	while :; do
		case $__text in
		*"$__nl") __text=${__text%"$__nl"} ;;
		*) break ;;
		esac
	done
	eval "$2=\$__text"
}

board_config_update() {
	local value
	json_init
	[ -f "$CFG" ] && json_load_file "$CFG"
	json_is_a model object && return 0
	json_add_object model
	if [ -f /tmp/sysinfo/board_name ]; then
		_ucidef_read_file /tmp/sysinfo/board_name value
		json_add_string id "$value"
	fi
	if [ -f /tmp/sysinfo/model ]; then
		_ucidef_read_file /tmp/sysinfo/model value
		json_add_string name "$value"
	fi
	json_close_object
}

board_config_flush() {
	json_dump -i -o "$CFG"
}

# _ucidef_typed KEY VALUE: booleans for true/false, integers for one digit,
# strings for everything else.
_ucidef_typed() {
	case $2 in
	true | false) json_add_boolean "$1" "$2" ;;
	[0-9]) json_add_int "$1" "$2" ;;
	*) json_add_string "$1" "$2" ;;
	esac
}

ucidef_set_interface() {
	local role=$1 option value word protocol
	[ -n "$role" ] || return 0
	shift
	_ucidef_select_object network
	_ucidef_select_object "$role"
	while [ -n "$1" ] && [ -n "$2" ]; do
		option=$1 value=$2
		shift 2
		case $option:$value in
		device:*' '*)
			_ucidef_select_array ports
			for word in $value; do
				json_add_string "" "$word"
			done
			json_select ..
			;;
		*) json_add_string "$option" "$value" ;;
		esac
	done
	if ! json_is_a protocol string; then
		case $role in
		lan) protocol=static ;;
		wan) protocol=dhcp ;;
		*) protocol=none ;;
		esac
		json_add_string protocol "$protocol"
	fi
	json_select ..
	json_select ..
}

ucidef_set_interface_lan() {
	ucidef_set_interface lan device "$1" protocol "${2:-static}"
}

ucidef_set_interface_wan() {
	ucidef_set_interface wan device "$1" protocol "${2:-dhcp}"
}

ucidef_set_interfaces_lan_wan() {
	ucidef_set_interface_lan "$1"
	ucidef_set_interface_wan "$2"
}

ucidef_set_interface_macaddr() {
	ucidef_set_interface "$1" macaddr "$2"
}

ucidef_set_network_device_mac() {
	_ucidef_select_object network-device
	_ucidef_select_object "$1"
	json_add_string macaddr "$2"
	json_select ..
	json_select ..
}

ucidef_set_bridge_device() {
	_ucidef_select_object bridge
	json_add_string name "${1:-switch0}"
	json_select ..
}

ucidef_set_bridge_mac() {
	_ucidef_select_object bridge
	json_add_string macaddr "$1"
	json_select ..
}

# Switch descriptions. While ucidef_add_switch runs, the CPU ports of the
# call are kept in _ucidef_cpu_<n>_{num,device,tag,untag} (n from 0) and its
# role records in _ucidef_role_<n>_{role,ports} (n from 1), then written out.

# _ucidef_add_switch_port NUM DEVICE NEED_TAG WANT_UNTAG ROLE INDEX: appends
# the port record (ports array selected) and notes a CPU port or role run.
_ucidef_add_switch_port() {
	local num=$1 device=$2 need_tag=$3 want_untag=$4 role=$5 index=$6 n
	json_add_object ""
	json_add_int num "$num"
	if [ -n "$device" ]; then
		json_add_string device "$device"
		json_add_boolean need_tag "$need_tag"
		json_add_boolean want_untag "$want_untag"
		n=$_ucidef_cpus
		eval "_ucidef_cpu_${n}_num=\$num _ucidef_cpu_${n}_device=\$device"
		eval "_ucidef_cpu_${n}_tag=\$need_tag _ucidef_cpu_${n}_untag=\$want_untag"
		_ucidef_cpus=$((n + 1))
	else
		json_add_string role "$role"
		[ -n "$index" ] && json_add_int index "$index"
		if [ "$role" = "$_ucidef_last_role" ] && [ "$_ucidef_roles" -gt 0 ]; then
			eval "_ucidef_role_${_ucidef_roles}_ports=\"\$_ucidef_role_${_ucidef_roles}_ports \$num\""
		else
			_ucidef_roles=$((_ucidef_roles + 1))
			eval "_ucidef_role_${_ucidef_roles}_role=\$role _ucidef_role_${_ucidef_roles}_ports=\$num"
		fi
		_ucidef_last_role=$role
	fi
	json_close_object
}

# _ucidef_finish_switch_roles NAME: deals the role records of the call to
# its CPU ports in turn, appends them to switch.NAME.roles and puts each
# role's device into network (at the top of the document when called).
_ucidef_finish_switch_roles() {
	local name=$1 i=1 p before role ports cpu num device tag untag present list
	[ "$_ucidef_roles" -gt 0 ] || return 0
	json_select switch
	json_select "$name"
	_ucidef_select_array roles
	json_get_keys before
	set -- $before
	before=$#
	while [ "$i" -le "$_ucidef_roles" ]; do
		p=$((before + i))
		eval "role=\$_ucidef_role_${i}_role ports=\$_ucidef_role_${i}_ports"
		device=
		if [ "$_ucidef_cpus" -gt 0 ]; then
			cpu=$(((p - 1) % _ucidef_cpus))
			eval "num=\$_ucidef_cpu_${cpu}_num device=\$_ucidef_cpu_${cpu}_device"
			eval "tag=\$_ucidef_cpu_${cpu}_tag untag=\$_ucidef_cpu_${cpu}_untag"
			if [ "$untag" = 1 ] && [ "$tag" = 0 ]; then
				ports="$ports $num"
			else
				ports="$ports ${num}t"
				device="$device.$p"
			fi
		fi
		json_add_object ""
		json_add_string role "$role"
		json_add_string ports "$ports"
		[ -n "$device" ] && json_add_string device "$device"
		json_close_object
		eval "_ucidef_role_${i}_device=\$device"
		i=$((i + 1))
	done
	json_select ..
	json_select ..
	json_select ..
	i=1
	while [ "$i" -le "$_ucidef_roles" ]; do
		eval "role=\$_ucidef_role_${i}_role device=\$_ucidef_role_${i}_device"
		i=$((i + 1))
		[ -n "$device" ] || continue
		present=
		if json_is_a network object; then
			json_select network
			if json_is_a "$role" object; then
				json_select "$role"
				json_get_var present device
				json_select ..
			fi
			json_select ..
		fi
		case " $present " in
		*" $device "*) list=$present ;;
		*) list=${present:+$present }$device ;;
		esac
		ucidef_set_interface "$role" device "$list"
	done
}

ucidef_add_switch() {
	local name=$1 spec num device need_tag want_untag role index rest
	shift
	_ucidef_cpus=0 _ucidef_roles=0 _ucidef_last_role=
	_ucidef_select_object switch
	_ucidef_select_object "$name"
	json_add_boolean enable 1
	json_add_boolean reset 1
	_ucidef_select_array ports
	for spec in "$@"; do
		num= device= need_tag=0 want_untag=0 role= index=
		case $spec in
		[0-9]*@*)
			num=${spec%%@*}
			device=${spec##*@}
			case $num in *t) num=${num%t} need_tag=1 ;; esac
			case $num in *u) num=${num%u} want_untag=1 ;; esac
			;;
		[0-9]*:*:[0-9]*)
			num=${spec%%:*}
			rest=${spec#*:}
			role=${rest%:*}
			index=${spec##*:}
			;;
		[0-9]*:*)
			num=${spec%%:*}
			role=${spec##*:}
			;;
		*) continue ;;
		esac
		[ -n "$num" ] && [ -n "$device$role" ] || continue
		_ucidef_add_switch_port "$num" "$device" "$need_tag" "$want_untag" "$role" "$index"
	done
	json_select ..
	json_select ..
	json_select ..
	_ucidef_finish_switch_roles "$name"
}

ucidef_add_switch_attr() {
	_ucidef_select_object switch
	_ucidef_select_object "$1"
	_ucidef_typed "$2" "$3"
	json_select ..
	json_select ..
}

ucidef_add_switch_port_attr() {
	local name=$1 port=$2 key=$3 value=$4 keys k num
	local _json_no_warning=1
	json_select switch || return 0
	if json_select "$name" && json_select ports; then
		json_get_keys keys
		for k in $keys; do
			json_select "$k" || continue
			json_get_var num num
			if [ -n "$num" ] && [ "$num" -eq "$port" ] 2>/dev/null; then
				_ucidef_select_object attr
				_ucidef_typed "$key" "$value"
				json_select ..
			fi
			json_select ..
		done
	fi
	json_select ""
}

ucidef_set_ar8xxx_switch_mib() {
	_ucidef_select_object switch
	_ucidef_select_object "$1"
	json_add_int ar8xxx_mib_type "$2"
	json_add_int ar8xxx_mib_poll_interval "$3"
	json_select ..
	json_select ..
}

# _ucidef_set_system KEY VALUE: a string member of system.
_ucidef_set_system() {
	_ucidef_select_object system
	json_add_string "$1" "$2"
	json_select ..
}

ucidef_set_label_macaddr() { _ucidef_set_system label_macaddr "$1"; }
ucidef_set_compat_version() { _ucidef_set_system compat_version "${1:-1.0}"; }
ucidef_set_hostname() { _ucidef_set_system hostname "$1"; }

ucidef_set_ntpserver() {
	local server
	_ucidef_select_object system
	_ucidef_select_array ntpserver
	for server in "$@"; do
		json_add_string "" "$server"
	done
	json_select ..
	json_select ..
}

_ucidef_set_model() {
	_ucidef_select_object model
	json_add_string "$1" "$2"
	json_select ..
}

ucidef_set_board_id() { _ucidef_set_model id "$1"; }
ucidef_set_model_name() { _ucidef_set_model name "$1"; }

ucidef_add_atm_bridge() {
	_ucidef_select_object dsl
	_ucidef_select_object atmbridge
	json_add_int vpi "$1"
	json_add_int vci "$2"
	json_add_string encaps "$3"
	json_add_string payload "$4"
	json_add_string nameprefix "$5"
	json_select ..
	json_select ..
}

# _ucidef_modem TYPE ANNEX: opens dsl.modem with its type and annex; the
# caller adds its own fields and closes both objects.
_ucidef_modem() {
	_ucidef_select_object dsl
	_ucidef_select_object modem
	json_add_string type "$1"
	json_add_string annex "$2"
}

ucidef_add_adsl_modem() {
	_ucidef_modem adsl "$1"
	json_add_string firmware "$2"
	json_select ..
	json_select ..
}

ucidef_add_vdsl_modem() {
	_ucidef_modem vdsl "$1"
	json_add_string tone "$2"
	json_add_string xfer_mode "$3"
	json_select ..
	json_select ..
}

ucidef_set_rssimon() {
	_ucidef_select_object rssimon
	_ucidef_select_object "$1"
	[ -n "$2" ] && json_add_int refresh "$2"
	[ -n "$3" ] && json_add_int threshold "$3"
	json_select ..
	json_select ..
}

ucidef_add_gpio_switch() {
	_ucidef_select_object gpioswitch
	_ucidef_select_object "$1"
	json_add_string name "$2"
	json_add_string pin "$3"
	json_add_int default "${4:-0}"
	json_select ..
	json_select ..
}

# LEDs: _ucidef_led_open ID NAME SYSFS selects led.ID and writes the two
# common fields; _ucidef_led_close goes back to the top.
_ucidef_led_open() {
	_ucidef_select_object led
	_ucidef_select_object "$1"
	json_add_string name "$2"
	json_add_string sysfs "$3"
}

_ucidef_led_close() {
	json_select ..
	json_select ..
}

ucidef_set_led_default() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string default "$4"
	_ucidef_led_close
}

ucidef_set_led_gpio() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string trigger ""
	json_add_string type gpio
	json_add_int gpio "$4"
	json_add_boolean inverted "$5"
	_ucidef_led_close
}

ucidef_set_led_netdev() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string type netdev
	json_add_string device "$4"
	json_add_string mode "${5:-link tx rx}"
	_ucidef_led_close
}

# _ucidef_led_delays TYPE ID NAME SYSFS DELAYON DELAYOFF
_ucidef_led_delays() {
	_ucidef_led_open "$2" "$3" "$4"
	json_add_string type "$1"
	json_add_string trigger "$1"
	json_add_int delayon "$5"
	json_add_int delayoff "$6"
	_ucidef_led_close
}

ucidef_set_led_timer() { _ucidef_led_delays timer "$@"; }
ucidef_set_led_oneshot() { _ucidef_led_delays oneshot "$@"; }

ucidef_set_led_portstate() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string trigger port_state
	json_add_string type portstate
	json_add_string port_state "$4"
	_ucidef_led_close
}

ucidef_set_led_rssi() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string type rssi
	json_add_string iface "$4"
	json_add_string minq "$5"
	json_add_string maxq "$6"
	json_add_string offset "${7:-0}"
	json_add_string factor "${8:-1}"
	_ucidef_led_close
}

ucidef_set_led_switch() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string trigger "$4"
	json_add_string type switch
	json_add_string mode "$7"
	json_add_string port_mask "$5"
	json_add_string speed_mask "$6"
	_ucidef_led_close
}

ucidef_set_led_usbdev() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string type usb
	json_add_string device "$4"
	_ucidef_led_close
}

ucidef_set_led_usbport() {
	local port
	_ucidef_led_open "$1" "$2" "$3"
	shift 3
	json_add_string type usbport
	_ucidef_select_array ports
	for port in "$@"; do
		json_add_string "" "$port"
	done
	json_select ..
	_ucidef_led_close
}

# _ucidef_led_trigger ID NAME SYSFS TRIGGER: LEDs known by their trigger.
_ucidef_led_trigger() {
	_ucidef_led_open "$1" "$2" "$3"
	json_add_string trigger "$4"
	_ucidef_led_close
}

ucidef_set_led_ataport() { _ucidef_led_trigger "$1" "$2" "$3" "ata$4"; }
ucidef_set_led_ide() { _ucidef_led_trigger "$1" "$2" "$3" disk-activity; }
ucidef_set_led_usbhost() { _ucidef_led_trigger "$1" "$2" "$3" usb-host; }
ucidef_set_led_wlan() { _ucidef_led_trigger "$1" "$2" "$3" "$4"; }
