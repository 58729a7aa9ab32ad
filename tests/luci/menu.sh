# admin/menu: the merged menu tree with each node marked for the session.
. /test/common.sh
start_services
install_menu
root=$(login root "")
viewer=$(login viewer guest-pass)

get /admin/menu
check_eq "the menu needs a login" "403 yes" "$(status) $(header X-LuCI-Login-Required)"

get /admin/menu "sysauth=$viewer"
check_eq "the menu" "200" "$(status)"
check_eq "is JSON" "application/json; charset=UTF-8" "$(header Content-Type)"
a=children.admin
for case in \
	"$a.title:Administration" "$a.order:10" "$a.auth.methods:[\"cookie:sysauth\"]" "$a.auth.login:true" \
	"$a.action.type:firstchild" "$a.action.recurse:true" \
	"$a.children.status.title:Status" "$a.children.status.action.preferred:overview" \
	"$a.children.status.children.routes.title:Routes" "$a.children.status.children.routes.order:3" \
	"$a.children.status.children.routes.satisfied:false" \
	"$a.children.test.children.ro.satisfied:true" "$a.children.test.children.ro.readonly:true" \
	"$a.children.test.children.rw.readonly:false" "$a.children.test.children.secret.satisfied:false" \
	"$a.children.test.children.both-missing.satisfied:false" "$a.children.test.children.second.satisfied:true" \
	"$a.children.test.children.typed.title:nil" "$a.children.test.children.typed.order:nil" \
	"$a.children.test.children.typed.wildcard:nil" "$a.children.test.children.typed.action:nil" \
	"$a.children.test.children.typed.cors:true" "$a.children.test.children.wild.wildcard:true" \
	"$a.children.names.children.a.title:A from a later file" \
	"$a.children.names.children.a.action.path:names/a" "$a.children.names.children.b.title:B" \
	"$a.children.broken:nil" "children.open.title:Open"; do
	check_eq "menu ${case%%:*}" "${case#*:}" "$(json_get "${case%%:*}")"
done

get /admin/menu "sysauth=$root"
check_eq "root holds the Routes group" "true" "$(json_get $a.children.status.children.routes.satisfied)"
check_eq "no session holds a group no file defines" "false" "$(json_get $a.children.test.children.secret.satisfied)"

rm /usr/share/luci/menu.d/menu-*.json
get /admin/menu "sysauth=$root"
check_eq "the shipped tree alone" '["menu","status"]' \
	"$(json_get $a.children | lua -e 'package.cpath="/usr/lib/lua/?.so;"..package.cpath
		local t = require("luci.json").parse(io.read("*a")) local n = {}
		for k in pairs(t) do n[#n+1] = k end table.sort(n) print(require("luci.json").stringify(n))')"
finish
