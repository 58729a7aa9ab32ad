# Several uci processes staging and committing one package at once: no
# staged change may be lost, and no reader may ever see a partial file.
. /lib-test/check.sh
mkdir -p /etc/config
printf "config section 's'\n" > /etc/config/stress
rounds=100

writer() {
	local i=0
	while [ "$i" -lt "$rounds" ]; do
		uci set "stress.s.w$1_$i=value $i" || echo "writer $1 failed at $i"
		uci add_list "stress.s.list=$1_$i" || echo "writer $1 failed a list at $i"
		i=$((i + 1))
	done
}

adder() {
	local i=0
	while [ "$i" -lt "$rounds" ]; do
		uci add stress item > /dev/null || echo "adder failed at $i"
		i=$((i + 1))
	done
}

committer() {
	while [ ! -e /tmp/writers-done ]; do
		uci commit stress || echo "commit failed"
	done
}

reader() {
	while [ ! -e /tmp/writers-done ]; do
		uci show stress > /dev/null || echo "a reader saw a broken package"
	done
}

committer > /tmp/commit.log 2>&1 &
committer_pid=$!
reader > /tmp/read.log 2>&1 &
reader_pid=$!
pids=""
for w in 1 2 3 4; do
	writer "$w" > "/tmp/writer$w.log" 2>&1 &
	pids="$pids $!"
done
adder > /tmp/adder.log 2>&1 &
pids="$pids $!"
for pid in $pids; do
	wait "$pid"
done
touch /tmp/writers-done
wait "$committer_pid"
wait "$reader_pid"
uci commit stress

check_eq "no writer failed" "" "$(cat /tmp/writer*.log /tmp/adder.log)"
check_eq "no commit failed" "" "$(cat /tmp/commit.log)"
check_eq "no reader saw a partial file" "" "$(cat /tmp/read.log)"
check_eq "every option arrived" "$((4 * rounds))" "$(grep -c "^	option w[1-4]_" /etc/config/stress)"
check_eq "every list element arrived" "$((4 * rounds))" "$(grep -c "^	list list " /etc/config/stress)"
check_eq "every added section arrived" "$rounds" "$(grep -c '^config item$' /etc/config/stress)"
check_eq "each writer's list elements keep their order" "" "$(
	for w in 1 2 3 4; do
		grep -o "list list '${w}_[0-9]*'" /etc/config/stress | sed "s/.*_//; s/'//" > /tmp/order
		sort -n /tmp/order | cmp -s - /tmp/order || echo "writer $w out of order"
	done)"
check_eq "every value is whole" "" "$(grep "^	option w" /etc/config/stress | grep -v "^	option w[1-4]_\([0-9]*\) 'value \1'$")"
check_eq "nothing is left staged" "" "$(ls -A /tmp/.uci)"
finish
