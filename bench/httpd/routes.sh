#!/bin/bash
# routes.sh: the Routes page's time from navigation to four filled tables,
# in headless Chromium against the whole stack. It borrows the browser
# tests' harness, their stack script and their packages (installing them
# when missing), in a network namespace of its own with documentation
# addresses, as those tests set it up. Prints one verdict line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
browser=$TARSINU_SOURCE/tests/browser
: "${TARSINU_SOURCE:?}" "${TARSINU_ROOTFS:?}"

"$browser/install" >/dev/null

if [ -z "${ROUTES_BENCH_IN_NETNS:-}" ]; then
	export ROUTES_BENCH_IN_NETNS=1
	exec unshare --net -- "$0" "$@"
fi

ip link set lo up
ip link add br-lan type bridge
ip link add lan0 type veth peer name lan1
ip link set lan0 master br-lan
ip link add wan0 type veth peer name wan1
for dev in br-lan lan0 lan1 wan0 wan1; do
	ip link set "$dev" up
done
ip addr add 192.0.2.1/24 dev br-lan
ip -6 addr add 2001:db8:1::1/64 dev br-lan nodad
ip addr add 198.51.100.2/24 dev wan0
ip -6 addr add 2001:db8:2::2/64 dev wan0 nodad
ip route add default via 198.51.100.1 dev wan0
ip -6 route add default via 2001:db8:2::1 dev wan0 metric 1024
ip neigh add 192.0.2.10 lladdr 0a:1b:2c:3d:4e:5f dev br-lan nud permanent
ip -6 neigh add 2001:db8:1::10 lladdr 0a:1b:2c:3d:4e:60 dev br-lan nud permanent

port=8080
"$TARSINU_SOURCE/tools/sandbox" --root "$TARSINU_ROOTFS" --ro-bind "$browser/e2e" /test \
	--ro-bind "$TARSINU_SOURCE/tests/lib" /lib-test -- /bin/sh /test/stack.sh "$port" >/dev/null 2>&1 &
stack=$!
trap 'kill "$stack" 2>/dev/null; wait "$stack" 2>/dev/null || true' EXIT

NODE_PATH="$browser/node_modules" ROUTES_BENCH_URL="http://127.0.0.1:$port" ROUTES_BENCH_HARNESS="$browser/harness.js" \
	node "$here/routes_timing.js"
