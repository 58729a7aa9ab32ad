# Connections that stall end after their time: one that never sends a
# request after 30 s idle, one that stops taking a large file after 30 s
# without progress, while the server serves others.
. /test/common.sh
install_www
head -c 4194304 /dev/zero > /www/big.bin
start_httpd

IDLE_FDS=$(descriptors)

gone() {
	! kill -0 "$1" 2>/dev/null
}

stalls_end_after_their_time() {
	"$HTTP_TOOL" -p "$PORT" -t 50 exchange 1 '' > /tmp/idle.out &
	local idle=$!
	"$HTTP_TOOL" -p "$PORT" -t 50 pipeline /big.bin > /dev/null &
	local reader=$!
	wait_for 50 test "$(descriptors)" -eq $((IDLE_FDS + 2))
	check "both connections held" test "$(descriptors)" -ge $((IDLE_FDS + 2))
	check "others served meanwhile" answers
	check "the idle one is closed" wait_for 450 gone "$idle"
	check_eq "without an answer" "" "$(cat /tmp/idle.out)"
	check "the one that stopped reading is dropped" wait_for 100 idle_again
	kill "$reader" 2>/dev/null
}

stalls_end_after_their_time
finish
