# The view page, the groups a page depends on, first-child redirects and
# addresses without a page.
. /test/common.sh
start_services
install_menu
root=$(login root "")
viewer=$(login viewer guest-pass)

get /admin/status/routes "sysauth=$root"
check_eq "the Routes page" "200" "$(status)"
check_eq "is HTML" "text/html; charset=UTF-8" "$(header Content-Type)"
check "it loads the framework" grep -qF '<script src="/luci-static/resources/luci.js"></script>' "$OUT.body"
check_eq "the view element holds the placeholder" '<div class="spinning">Loading view…</div>' \
	"$(sed -n '/^<div id="view">$/{n;p;}' "$OUT.body")"
check "the script instantiates the node's view" grep -qF \
	"<script>L.require('ui').then(function(ui) { ui.instantiateView(\"status\\/routes\"); });</script>" "$OUT.body"
check_eq "the gateway path" "/ubus/" "$(settings_get ubuspath)"
check_eq "the resource base" "/luci-static/resources" "$(settings_get resource)"
check_eq "the node spec names the view" "status/routes" "$(settings_get nodespec.action.path)"
check_eq "the page of a read-only group is read-only" "true" "$(settings_get nodespec.readonly)"
check_eq "the request path" '["admin","status","routes"]' "$(settings_get requestpath)"
check "the view comes before the footer" sh -c "sed -n '/id=\"view\"/,\$p' $OUT.body | grep -q '<footer>'"
check_eq "the node's title is no heading of the page; the view brings its own" "" "$(grep '<h[1-6]' "$OUT.body")"
check "the menu's place in the header" grep -qF '<nav id="topmenu" aria-label="Main menu"></nav>' "$OUT.body"

# Every page the program renders wears the theme and asks for no icon file.
theme_parts() {
	grep -qF '<link rel="stylesheet" href="/luci-static/tarsinu/theme.css">' "$OUT.body" &&
		grep -qF '<link rel="icon" href="data:,">' "$OUT.body" &&
		grep -qF '<a class="brand" href="/cgi-bin/luci/">Tarsinu</a>' "$OUT.body" &&
		grep -qF '<footer>' "$OUT.body"
}
for case in "view page:/admin/status/routes:sysauth=$root" "login form:/admin/status/routes:" \
	"error page:/admin/nothing:sysauth=$root"; do
	rest=${case#*:}
	get "${rest%%:*}" "${rest#*:}"
	check "the ${case%%:*} wears the theme" theme_parts
done

get /admin/status/routes "sysauth=$viewer"
check_eq "a session without the page's group is refused" "403 Forbidden" "$(status) $(body)"

# path: status, readonly
for case in "ro:200 true" "rw:200 false" "both-missing:403 " "secret:403 "; do
	page=${case%%:*}
	get "/admin/test/$page" "sysauth=$viewer"
	readonly=""
	[ "$(status)" = 200 ] && readonly=$(settings_get nodespec.readonly)
	check_eq "depends on groups: $page" "${case#*:}" "$(status) $readonly"
done

for case in "/admin/test/wild/extra/words:200" "/admin/test/second/extra:404" "/admin/nothing:404" \
	"/admin/test/unknown-action:404" "/admin/test/typed:404" "/admin/test/typed/more:404" "/admin/test/second/:200"; do
	get "${case%%:*}" "sysauth=$root"
	check_eq "address ${case%%:*}" "${case#*:}" "$(status)"
done
get /admin/nothing "sysauth=$root"
check_eq "an address without a page says so" "Not Found" "$(sed -n 's/.*<h1>\(.*\)<\/h1>.*/\1/p' "$OUT.body")"

get /admin/test/escape "sysauth=$root"
check "the title is escaped as text" grep -qF '<title>&lt;b&gt;&quot;T&quot; &amp; &#39;U&#39;&lt;/b&gt;</title>' "$OUT.body"
check "the view path cannot end the script" grep -qF 'instantiateView("test\/<\/script><script>alert(1)\/\/")' "$OUT.body"

# from a node with a first-child action to the page it stands for
for case in "/:/cgi-bin/luci/admin::root" "/admin:/cgi-bin/luci/admin/test/second:$root:root" \
	"/admin/names:/cgi-bin/luci/admin/names/a:$root:root" \
	"/admin/prefer:/cgi-bin/luci/admin/prefer/two:$root:root" \
	"/admin/gated:/cgi-bin/luci/admin/gated/shown:$root:root" \
	"/admin/status:/cgi-bin/luci/admin/status/routes:$root:root" \
	"/admin/test:/cgi-bin/luci/admin/test/second:$viewer:viewer"; do
	from=${case%%:*}
	rest=${case#*:}
	to=${rest%%:*}
	rest=${rest#*:}
	get "$from" "sysauth=${rest%%:*}"
	check_eq "first child of $from for ${rest#*:}" "302 $to" "$(status) $(header Location)"
done
get /admin/status "sysauth=$viewer"
check_eq "no child the session may open" "404" "$(status)"
finish
