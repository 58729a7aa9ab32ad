# namespace.sh: the whole web stack in a network namespace of its own, the
# set-up shared by the browser tests (stack-e2e) and the Routes page's
# benchmark. Sourced by bash scripts on the host side (the sandbox never
# runs it); TARSINU_SOURCE and TARSINU_ROOTFS must be set.
#
#   stack_enter_namespace MARK SCRIPT ARGS...
#           runs SCRIPT again in a new network namespace (and a user
#           namespace when not root); the variable named MARK tells the
#           second run that it is inside, where this returns
#   stack_make_network
#           the interfaces, addresses and neighbours that e2e/network
#           configures, all documentation addresses
#   stack_start PORT [quiet]
#           the sandbox running e2e/stack.sh with uhttpd on 127.0.0.1:PORT,
#           its pid in stack_pid, taken down when the script exits

stack_e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

stack_enter_namespace() {
	local mark=$1
	shift
	[ -z "${!mark:-}" ] || return 0
	export "$mark=1"
	if [ "$(id -u)" -eq 0 ]; then
		exec unshare --net -- "$@"
	fi
	exec unshare --user --map-root-user --net -- "$@"
}

# lan on a bridge with one port, wan and wan6 on one end of a veth pair,
# and a bridge that no interface claims.
stack_make_network() {
	ip link set lo up
	ip link add br-lan type bridge
	ip link add lan0 type veth peer name lan1
	ip link set lan0 master br-lan
	ip link add wan0 type veth peer name wan1
	ip link add br-spare type bridge
	for dev in br-lan lan0 lan1 wan0 wan1 br-spare; do
		ip link set "$dev" up
	done
	ip addr add 192.0.2.1/24 dev br-lan
	ip -6 addr add 2001:db8:1::1/64 dev br-lan nodad
	ip addr add 198.51.100.2/24 dev wan0
	ip -6 addr add 2001:db8:2::2/64 dev wan0 nodad
	ip addr add 203.0.113.1/24 dev br-spare
	ip route add default via 198.51.100.1 dev wan0
	ip -6 route add default via 2001:db8:2::1 dev wan0 metric 1024
	ip neigh add 192.0.2.10 lladdr 0a:1b:2c:3d:4e:5f dev br-lan nud permanent
	ip neigh add 198.51.100.1 lladdr 0a:00:00:00:00:01 dev wan0 nud permanent
	ip neigh add 203.0.113.7 lladdr 0a:00:00:00:00:07 dev br-spare nud permanent
	ip -6 neigh add 2001:db8:1::10 lladdr 0a:1b:2c:3d:4e:60 dev br-lan nud permanent
	ip -6 neigh add fe80::99 lladdr 0a:00:00:00:00:99 dev br-lan nud permanent
}

stack_start() {
	local port=$1 quiet=${2:-}
	local run=("$TARSINU_SOURCE/tools/sandbox" --root "$TARSINU_ROOTFS"
		--ro-bind "$stack_e2e_dir" /test --ro-bind "$TARSINU_SOURCE/tests/lib" /lib-test
		-- /bin/sh /test/stack.sh "$port")
	if [ -n "$quiet" ]; then
		"${run[@]}" >/dev/null 2>&1 &
	else
		"${run[@]}" &
	fi
	stack_pid=$!
	trap 'kill "$stack_pid" 2>/dev/null; wait "$stack_pid" 2>/dev/null || true' EXIT
}
