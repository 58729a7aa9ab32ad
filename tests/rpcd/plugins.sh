# Plug-ins: executable ones, broken shared objects tolerated, the luci-rpc
# object with getBoardJSON, and the execution time-out option.
. /test/common.sh

check_invalid_timeout() {
	local out
	out=$(/sbin/rpcd -t "$1" 2>&1)
	local rc=$?
	check_eq "-t $1 is refused" "Invalid execution timeout specified" "$out"
	check_fails "-t $1 exits with failure" [ "$rc" -eq 0 ]
}
check_invalid_timeout 0
check_invalid_timeout 601
check_invalid_timeout abc

mkdir -p /usr/libexec/rpcd
cp /test/fixtures/echo-plugin /usr/libexec/rpcd/echo-test
cp /test/fixtures/bad-list-plugin /usr/libexec/rpcd/bad-list
cp /test/fixtures/echo-plugin /usr/libexec/rpcd/not-executable
chmod -x /usr/libexec/rpcd/not-executable
echo "this is not an ELF object" > /usr/lib/rpcd/broken.so
cp /test-lib/no_record.so /usr/lib/rpcd/no-record.so
cp /test-lib/failing_init.so /usr/lib/rpcd/failing-init.so

start_bus
start_rpcd -t 1

check "rpcd survives broken plug-ins" kill -0 "$RPCD_PID"
check_eq "the other shared plug-ins are loaded" "file luci-rpc" "$(ubus list | grep -x -e file -e luci-rpc | tr '\n' ' ' | sed 's/ $//')"
check_eq "session still works" "false" "$(access 00000000000000000000000000000000 file / list)"

reply=$(call echo-test echo '{"text":"hello","count":3}')
check_match "executable plug-in gets the arguments" '*"text": "hello"*' "$reply"
check_match "executable plug-in gets the method" '*"method": "echo"*' "$reply"
check_eq "reply that is not JSON" "5" "$(status_of echo-test garbage '{}')"
check_eq "a call past the time-out" "7" "$(status_of echo-test slow '{}')"
check_eq "a badly listed plug-in is left out" "4" "$(status_of bad-list anything '{}')"
check_eq "a file without execute permission is no plug-in" "4" "$(status_of not-executable echo '{}')"

check_eq "getBoardJSON without /etc/board.json" "9" "$(status_of luci-rpc getBoardJSON '{}')"
echo '[1, 2, 3]' > /etc/board.json
check_eq "getBoardJSON with an array" "9" "$(status_of luci-rpc getBoardJSON '{}')"
cat > /etc/board.json <<'JSON'
{
	"model": { "id": "rorode,rar225-outdoor-v1", "name": "RO-Rode RAR225-Rororur v1" },
	"network": { "lan": { "device": "eth0", "protocol": "static" } }
}
JSON
reply=$(call luci-rpc getBoardJSON '{}')
check_match "getBoardJSON replies the model" '*"id": "rorode,rar225-outdoor-v1"*' "$reply"
check_match "getBoardJSON replies the network" '*"lan"*"device": "eth0"*' "$reply"

kill "$RPCD_PID"
finish
