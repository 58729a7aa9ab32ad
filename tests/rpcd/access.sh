# The access check: glob patterns without escapes, the prefix index and the
# shipped-style entries.
. /test/common.sh
start_bus
start_rpcd

sid=$(call session create '{"timeout":60}' | field ubus_rpc_session)
check_match "create" "????????????????????????????????" "$sid"

grant() {
	call session grant "{\"ubus_rpc_session\":\"$sid\",\"scope\":\"$1\",\"objects\":$2}" >/dev/null
}
check "grant file entries" grant file '[["/*","list"],["/etc/opkg/*.conf","read"],["/sbin/ip -[46] neigh show","exec"],["/tmp/a\\*","read"],["/exact","*"]]'
check "grant ubus entries" grant ubus '[["network.interface","dump"],["luci-rpc","get*"]]'
check_eq "grant with a malformed pair" "2" "$(status_of session grant "{\"ubus_rpc_session\":\"$sid\",\"scope\":\"file\",\"objects\":[[\"/only-one\"]]}")"

# scope object function expected
while read -r scope object function expected; do
	object=$(printf '%s' "$object" | sed 's/_/ /g')
	check_eq "$scope $object $function" "$expected" "$(access "$sid" "$scope" "$object" "$function")"
done <<'TABLE'
file / list true
file /etc/shadow list true
file /etc/shadow read false
file etc/relative list false
file /etc/opkg/customfeeds.conf read true
file /etc/opkg/a/b.conf read true
file /etc/opkg/keys read false
file /sbin/ip_-4_neigh_show exec true
file /sbin/ip_-6_neigh_show exec true
file /sbin/ip_-5_neigh_show exec false
file /sbin/ip_-4_neigh_flush exec false
file /sbin/ip exec false
file /tmp/a\\b read true
file /tmp/a* read false
file /exact write true
file /exact2 write false
ubus network.interface dump true
ubus network.interface up false
ubus luci-rpc getBoardJSON true
ubus session login false
uci network read false
TABLE

check_eq "revoke" "0" "$(status_of session revoke "{\"ubus_rpc_session\":\"$sid\",\"scope\":\"file\",\"objects\":[[\"/*\",\"list\"]]}")"
check_eq "revoked entry no longer grants" "false" "$(access "$sid" file /etc/shadow list)"
check_eq "other entries stay" "true" "$(access "$sid" file /exact read)"
check_eq "scope defaults to ubus" "true" "$(call session access "{\"ubus_rpc_session\":\"$sid\",\"object\":\"network.interface\",\"function\":\"dump\"}" | sed -n 's/.*"access": *\(true\|false\).*/\1/p')"

kill "$RPCD_PID"
finish
