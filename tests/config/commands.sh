# The single commands of the tool: statuses, messages, staging in
# /tmp/.uci and commits against /etc/config.
. /lib-test/check.sh
mkdir -p /etc/config

quietly() {
	"$@" 2>/dev/null
}

fresh() {
	rm -rf /etc/config/* /etc/config/.[!.]* /tmp/.uci
	printf "config interface 'lan'\n\toption proto 'static'\n" > /etc/config/network
}
fresh

check_status "no command: usage and 255" 255 quietly uci
check_match "the usage text goes to standard error" "Usage: uci *" "$(uci 2>&1 >/dev/null)"
check_status "missing argument: 255" 255 quietly uci set
check_status "one argument too many: 255" 255 quietly uci set network.lan.a=1 extra
check_status "unknown command: 255" 255 quietly uci frobnicate
check_status "unknown option: 255" 255 quietly uci -x get network.lan
check_eq "-q hides the usage text, not the status" "255 " "$(uci -q set 2>&1; echo "$? ")" 2>&1

check_eq "command names without regard to case" "0 static" "$(uci SET network.lan.proto=static; echo "$? $(uci GET network.lan.proto)")"
check_eq "a missing package is not found" "uci: Entry not found
1" "$(uci set nosuch.lan.proto=x 2>&1; echo $?)"
check_eq "-q keeps the status and drops the message" "1" "$(uci -q set nosuch.lan.proto=x 2>&1; echo $?)"
mkdir /etc/config/adir
check_eq "a directory is no package" "uci: Entry not found" "$(uci set adir.a=b 2>&1)"
check_eq "set of an option without its section" "uci: Invalid argument
1" "$(uci set network.wan.proto=dhcp 2>&1; echo $?)"
check_eq "delete of what does not exist" "uci: Entry not found
1" "$(uci delete network.lan.nosuch 2>&1; echo $?)"
check_eq "a name outside its alphabet" "uci: Invalid argument" "$(uci set 'network.lan.a b=1' 2>&1)"
check_eq "a package name with a path in it" "uci: Invalid argument" "$(uci set ../network.lan.a=1 2>&1)"

name=$(uci -q add network device)
check_match "add prints the generated name" "cfg[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]" "$name"
check_eq "the new section answers to its name and to @device[-1]" "device device" \
	"$(uci get "network.$name") $(uci get 'network.@device[-1]')"
check_eq "add of an unknown package" "uci: Entry not found
1" "$(uci add nosuch device 2>&1; echo $?)"
check "add_list" uci add_list 'network.@device[-1].ports=eth0'
check "add_list again" uci add_list 'network.@device[-1].ports=eth 1'
check_eq "get of a list" "eth0 eth 1" "$(uci get 'network.@device[-1].ports')"
check "set with a value that holds a newline and a statement" uci set "network.lan.note=one
	option injected '1'"

check_eq "nothing reaches the package file before the commit" "config interface 'lan'
	option proto 'static'" "$(cat /etc/config/network)"
check_eq "staged changes live in /tmp/.uci, private" "drwx------ -rw-------" \
	"$(ls -ld /tmp/.uci | cut -c1-10) $(ls -l /tmp/.uci/network | cut -c1-10)"

chmod 0640 /etc/config/network
check "commit" uci commit network
check_file "the committed file, byte for byte" /test/golden/commands-network /etc/config/network
check_eq "the staged changes are gone" "" "$(ls /tmp/.uci)"
check_eq "the permission bits stay" "-rw-r-----" "$(ls -l /etc/config/network | cut -c1-10)"
check_eq "no temporary file is left" "" "$(ls -A /etc/config | grep '^\.')"
check_eq "the value came back as one value" "one
	option injected '1'" "$(uci get network.lan.note)"
check_eq "show" "network.lan=interface
network.lan.proto='static'
network.lan.note='one
	option injected '\\''1'\\'''
network.@device[0]=device
network.@device[0].ports='eth0' 'eth 1'" "$(uci show network)"

inode=$(ls -i /etc/config/network)
check "commit without staged changes" uci commit network
check_eq "leaves the file untouched" "$inode" "$(ls -i /etc/config/network)"

# Commit of every package: one broken package is reported, the rest go on.
fresh
printf "config system\n\toption hostname 'old'\n" > /etc/config/system
printf "config broken 'x'\n\toption a 'open\n" > /etc/config/broken
uci set network.lan.proto=dhcp
uci set system.@system[0].hostname=new
check_eq "a broken package fails with its file and line" \
	"uci: Parse error (/etc/config/broken, line 2: unterminated quote)
1" "$(uci set broken.x.a=1 2>&1; echo $?)"
check_eq "commit of all reports the broken one and ends with 0" \
	"uci: Parse error (/etc/config/broken, line 2: unterminated quote)
0" "$(uci commit 2>&1; echo $?)"
check_eq "the others are committed" "dhcp new" "$(grep -o dhcp /etc/config/network) $(grep -o new /etc/config/system)"
check_eq "the broken file is left as it was" "config broken 'x'
	option a 'open" "$(cat /etc/config/broken)"

# A broken package keeps its staged changes.
fresh
uci set network.lan.proto=dhcp
staged=$(cat /tmp/.uci/network)
printf "config interface 'lan'\n\toption proto static extra\n" > /etc/config/network
check_eq "commit of a broken package fails" "uci: Parse error (/etc/config/network, line 2: option takes a name and a value)
1" "$(uci commit network 2>&1; echo $?)"
check_eq "its staged changes stay" "$staged" "$(cat /tmp/.uci/network)"

# The file-creation mask of a first-boot run.
fresh
rm -rf /tmp/.uci
(umask 077; : > /etc/config/system; uci add system system >/dev/null; uci commit system)
check_eq "a package made under umask 077 stays private through its commit" "-rw-------" \
	"$(ls -l /etc/config/system | cut -c1-10)"
fresh
mkdir -m 0777 /tmp/.uci
check_eq "a delta directory others can write is refused" \
	"uci: I/O error (/tmp/.uci: not a private directory of this user)
1" "$(uci set network.lan.proto=dhcp 2>&1; echo $?)"
rmdir /tmp/.uci
printf "config x 'y'\n" > /etc/config/network~
uci set network.lan.proto=dhcp
check_eq "commit of all skips names that cannot be packages" "" "$(uci commit 2>&1)"
check_eq "show of a missing entry" "uci: Entry not found
1" "$(uci show network.nosuch 2>&1; echo $?)"
finish
