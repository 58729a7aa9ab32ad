# Shell helpers shared by the system's scripts.

# board_name: the board's name as early init recorded it from the device
# tree, "generic" when it is not known.
board_name() {
	local name=
	[ -r /tmp/sysinfo/board_name ] && IFS= read -r name </tmp/sysinfo/board_name
	echo "${name:-generic}"
}
