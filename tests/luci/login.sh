# Logging in through the form, the cookie, and the sessions that count.
. /test/common.sh

get /admin
check_eq "without the bus the program says it is unavailable" "503" "$(status)"

start_services
install_menu

get /admin/status/routes
check_eq "without a session the login form answers 403" "403" "$(status)"
check_eq "it says that a login is required" "yes" "$(header X-LuCI-Login-Required)"
check_match "the form has the user name field" '*name="luci_username"*' "$(body)"
check_match "and the password field" '*type="password" name="luci_password"*' "$(body)"
check_match "it posts back to the page asked for" '*method="post" action="/cgi-bin/luci/admin/status/routes"*' "$(body)"
check_eq "no cookie is set" "" "$(header Set-Cookie)"

request POST /admin/status/routes "" "luci_username=root&luci_password=wrong"
check_eq "a wrong password shows the form again" "403" "$(status)"
check_eq "still asking for a login" "yes" "$(header X-LuCI-Login-Required)"
check_match "with a notice" '*Invalid username or password.*' "$(body)"
check_match "keeping the user name" '*name="luci_username" autocomplete="username" value="root"*' "$(body)"
check_eq "and no cookie" "" "$(header Set-Cookie)"

request POST /admin/status/routes "" "luci_username=root&luci_password="
check_eq "root's empty password leads back to the page" "302" "$(status)"
check_eq "at the page's own address" "/cgi-bin/luci/admin/status/routes" "$(header Location)"
cookie=$(header Set-Cookie)
check_match "with the session cookie" 'sysauth=????????????????????????????????; Path=/cgi-bin/luci/; HttpOnly; SameSite=Strict' "$cookie"
sid=$(echo "$cookie" | sed -n 's/^sysauth=\([0-9a-f]*\);.*/\1/p')
token=$(ubus call session get "{\"ubus_rpc_session\":\"$sid\"}" | lua /test/json_get.lua values.token)
check_match "the session carries a token" '????????????????????????????????' "$token"

get /admin/status/routes "sysauth=$sid"
check_eq "the cookie opens the page" "200" "$(status)"
check_eq "the page starts the framework with the session" "$sid" "$(settings_get sessionid)"
check_eq "and its token" "$token" "$(settings_get token)"
get /admin/status/routes "theme=dark; sysauth=$sid; lang=en"
check_eq "the cookie is found among others" "200" "$(status)"

viewer=$(login viewer guest-pass)
check_match "a login with a hashed password" '????????????????????????????????' "$viewer"
check "each login opens a session of its own" test "$viewer" != "$sid"

plain=$(ubus call session login '{"username":"root","password":""}' | lua /test/json_get.lua ubus_rpc_session)
for case in "session without a token:$plain" "null session:$NULL_SID" "unknown session:0123456789abcdef0123456789abcdef" \
	"cookie of another name:sysauthx" "empty cookie:"; do
	name=${case%%:*}
	value=${case#*:}
	cookie="sysauth=$value"
	[ "$name" = "cookie of another name" ] && cookie="sysauthx=$sid"
	get /admin/status/routes "$cookie"
	check_eq "a $name is no login" "403 yes" "$(status) $(header X-LuCI-Login-Required)"
done

ubus call session destroy "{\"ubus_rpc_session\":\"$viewer\"}"
get /admin "sysauth=$viewer"
check_eq "a destroyed session is no login" "403" "$(status)"

get /closed
check_eq "a node whose auth allows no login refuses" "403" "$(status)"
check_eq "without offering the form" "" "$(header X-LuCI-Login-Required)"
check_eq "with the plain refusal" "Forbidden" "$(body)"
get /closed "sysauth=$sid"
check_eq "it opens with a session" "200" "$(status)"
request POST /closed "" "luci_username=root&luci_password="
check_eq "and takes no credentials" "403" "$(status)"

get /open
check_eq "a node without auth needs no session" "200" "$(status)"
check_eq "its page runs in the null session" "$NULL_SID" "$(settings_get sessionid)"
check_eq "without a token" "nil" "$(settings_get token)"

big=$(head -c 70000 /dev/zero | tr '\0' 'x')
request POST /admin "" "luci_username=root&luci_password=&pad=$big"
check_eq "an oversized form is not read" "403 " "$(status) $(header Set-Cookie)"

request POST /admin "" "luci_username=r%6F%6Ft&luci_password="
check_eq "form values are URL-decoded" "302" "$(status)"
request POST /admin "" "luci_username=odd&luci_password=p%2Bq+r%26s"
check_eq "a plus is a blank, escapes are decoded" "302" "$(status)"
request POST /admin "" "luci_username=odd&luci_password=p+q+r%26s"
check_eq "an unescaped plus is no plus" "403" "$(status)"
request POST /admin "" "luci_username=root&luci_password=&luci_username=viewer&luci_password=nope"
check_eq "the first of repeated fields counts" "302" "$(status)"

get '/admin/x"><script>alert(1)</script>'
check_match "the form's address is escaped" '*action="/cgi-bin/luci/admin/x%22%3E%3Cscript%3Ealert%281%29%3C/script%3E"*' "$(body)"
check_fails "no markup of the address reaches the page" grep -q '<script>alert' "$OUT.body"
finish
