# rpcd stands still (stopped, not gone): a request gives up once its
# bounded wait has passed and says the service is unavailable, instead of
# waiting for each call in turn and showing the login form as if the
# session had ended.
. /test/common.sh
start_services
install_menu
root=$(login root "")

# Centiseconds since boot.
now_cs() {
	local up rest
	read -r up rest </proc/uptime
	echo "${up%.*}${up#*.}"
}

# The whole request within 10 s, however many calls it would make.
bound_cs=1000

kill -STOP "$RPCD_PID"
# name|method|path|cookie|body
for case in "a page with a session|GET|/admin/status/routes|sysauth=$root|" \
	"a login|POST|/admin/status/routes||luci_username=root&luci_password="; do
	IFS='|' read -r name method path cookie form <<CASE
$case
CASE
	started=$(now_cs)
	request "$method" "$path" "$cookie" "$form"
	took=$(($(now_cs) - started))
	check_eq "$name answers 503 while rpcd does not answer" "503" "$(status)"
	check "$name answers within 10 s (took ${took}0 ms)" test "$took" -lt "$bound_cs"
	check_eq "$name shows no login form" "" "$(header X-LuCI-Login-Required)"
	check_eq "$name sets no cookie" "" "$(header Set-Cookie)"
	check "$name says what is wrong" grep -q '<h1>Service Unavailable</h1>' "$OUT.body"
done
kill -CONT "$RPCD_PID"

get /admin/status/routes "sysauth=$root"
check_eq "once rpcd answers again, the session still opens the page" "200" "$(status)"
finish
