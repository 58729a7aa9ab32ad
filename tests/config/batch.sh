# The batch grammar and semantics, one case of batch-cases at a time.
. /lib-test/check.sh
mkdir -p /etc/config /tmp/cases

awk '
	/^#/ && !n { next }
	/^== / { n++; name = substr($0, 4); print name > ("/tmp/cases/" n ".name"); f = ""; next }
	/^-- in$/ { f = "/tmp/cases/" n ".in"; printf "" > f; next }
	/^-- out$/ { f = "/tmp/cases/" n ".out"; printf "" > f; next }
	f { print >> f }
' /test/batch-cases

for name in /tmp/cases/*.name; do
	n=${name%.name}
	rm -rf /tmp/.uci
	printf "config interface 'lan'\n\toption proto 'static'\n" > /etc/config/network
	uci batch < "$n.in" 2>/tmp/errors >/dev/null
	status=$?
	check_eq "$(cat "$name")" "$(cat "$n.out")
status 0" "$(cat /tmp/errors; uci show network; echo "status $status")"
done

rm -rf /tmp/.uci
printf "config interface 'lan'\n" > /etc/config/network
check_eq "quiet batch reports nothing and goes on" "network.lan=interface
network.lan.ok='1'" "$(printf 'set network.wan.x=1\nbogus\nset network.lan.ok=1\n' | uci -q batch 2>&1; uci show network)"
check_eq "add prints the new name inside a quiet batch" \
	"$(uci get network.@device[-1] 2>/dev/null)device" \
	"$(printf 'add network device\n' | uci -q batch >/tmp/added; uci get "network.$(cat /tmp/added)")"
check_match "the name is cfg and six hex digits" "cfg[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]" "$(cat /tmp/added)"
check_eq "a NUL byte fails its line only" "uci: Invalid argument (NUL byte in line 1)
ok" "$(printf 'set network.lan.x=a\000b\nset network.lan.y=ok\n' | uci batch 2>&1; uci get network.lan.y)"
check_eq "a very long value is stored whole" 100000 \
	"$(v=$(head -c 100000 /dev/zero | tr '\0' v); echo "set network.lan.long='$v'" | uci batch; uci get network.lan.long | tr -d '\n' | wc -c)"
finish
