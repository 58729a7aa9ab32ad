# A commit of a large package killed with SIGKILL at random moments: the
# package file is always wholly old or wholly new, and the next commit
# brings in the staged changes exactly once.
. /lib-test/check.sh
mkdir -p /etc/config
rounds=${KILL_ROUNDS:-40}

# About 1 MiB: 2000 sections of 10 options.
awk 'BEGIN {
	for (i = 0; i < 2000; i++) {
		if (i) print ""
		printf "config host '\''h%d'\''\n", i
		for (j = 0; j < 10; j++)
			printf "\toption o%d '\''%s-%d-%d'\''\n", j, "abcdefghijklmnopqrstuvwxyz0123456789", i, j
	}
}' > /etc/config/big
uci batch <<'EOF2' > /dev/null
set big.h0.o0='changed'
delete big.h1
add big host
set big.@host[-1].o0='appended'
add_list big.h2.l='one'
add_list big.h2.l='two'
set big.h1999.o9=last
EOF2
cp /etc/config/big /tmp/old
cp /tmp/.uci/big /tmp/staged
uci commit big
cp /etc/config/big /tmp/new
check "the staged changes make a different file" sh -c '! cmp -s /tmp/old /tmp/new'

restore() {
	cp /tmp/old /etc/config/big
	mkdir -p /tmp/.uci
	cp /tmp/staged /tmp/.uci/big
}

# How long one commit takes here (ten of them, in centiseconds of
# uptime), to spread the kills over it.
uptime_cs() {
	local up
	read -r up _ < /proc/uptime
	echo "${up%.*}${up#*.}"
}
t0=$(uptime_cs)
n=0
while [ "$n" -lt 10 ]; do
	restore
	uci commit big
	n=$((n + 1))
done
t1=$(uptime_cs)
span=$(((t1 - t0) * 1000 + 2000))

old=0 new=0 bad=0 twice=0
round=0
while [ "$round" -lt "$rounds" ]; do
	restore
	uci commit big &
	pid=$!
	usleep $((RANDOM % span))
	kill -9 "$pid" 2>/dev/null
	wait "$pid" 2>/dev/null
	if cmp -s /etc/config/big /tmp/old; then
		old=$((old + 1))
	elif cmp -s /etc/config/big /tmp/new; then
		new=$((new + 1))
	else
		bad=$((bad + 1))
	fi
	uci commit big
	cmp -s /etc/config/big /tmp/new || twice=$((twice + 1))
	round=$((round + 1))
done
echo "# $rounds kills over ${span} us: $old left the old file, $new the new one"
check_eq "every kill left the old or the new file" 0 "$bad"
check_eq "the following commit always gave the new file" 0 "$twice"
check_eq "no temporary file is left after the next commit" "" "$(ls -A /etc/config | grep '^\.')"
finish
