-- The pages the server renders itself: the theme's header and footer, the
-- `view` page that hands over to the browser framework, the login form
-- and plain error pages. Every value from outside is escaped where it
-- lands: as HTML text, in an attribute, or as JSON inside a script.

local json = require "luci.json"

local M = {}

M.resource = "/luci-static/resources"
M.ubuspath = "/ubus/"
M.product = "Tarsinu"
M.theme = "/luci-static/tarsinu"
M.home = "/"

function M.escape(s)
	return (tostring(s):gsub("[&<>\"']", {
		["&"] = "&amp;", ["<"] = "&lt;", [">"] = "&gt;", ['"'] = "&quot;", ["'"] = "&#39;",
	}))
end

-- JSON for a script element; the JSON writer escapes "/", so no "</script>"
-- can end the element early.
local function script_json(value)
	return json.stringify(value) or "null"
end

-- Every page of the interface has the theme's stylesheet, the product's
-- name at the top and the footer. The icon link is empty on purpose: the
-- browser then asks for no /favicon.ico, which the server does not have.
local function document_start(title, head)
	return table.concat({
		'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n',
		'<meta name="viewport" content="width=device-width, initial-scale=1">\n',
		"<title>", M.escape(title), "</title>\n",
		'<link rel="icon" href="data:,">\n',
		'<link rel="stylesheet" href="', M.escape(M.theme), '/theme.css">\n',
		head or "", "</head>\n<body>\n",
	})
end

-- The bar at the top; nav is the menu's element, on pages that have one.
local function banner(home, nav)
	return table.concat({
		'<header class="topbar">\n<a class="brand" href="', M.escape(home or M.home), '">',
		M.escape(M.product), "</a>\n", nav or "", "</header>\n",
	})
end

local page_end = table.concat({
	'</div>\n<footer>\n<p>', M.escape(M.product), " web interface</p>\n</footer>\n</body>\n</html>\n",
})

local function document(title, body, home)
	return document_start(title) .. banner(home) .. '<div id="maincontent">\n' .. body .. page_end
end

-- The settings the browser framework starts with.
function M.settings(ctx)
	return {
		sessionid = ctx.sid,
		token = ctx.token,
		ubuspath = M.ubuspath,
		resource = M.resource,
		scriptname = ctx.script_name,
		requestpath = setmetatable(ctx.request_path, json.array),
		nodespec = ctx.nodespec,
	}
end

-- The header of framework pages. The menu is built in the browser from
-- admin/menu, so it shows what the session may open; the page's own title
-- is left to the view, which brings its heading.
function M.header(ctx, title)
	local head = table.concat({
		'<script src="', M.escape(M.resource), '/luci.js"></script>\n',
		"<script>L = new LuCI(", script_json(M.settings(ctx)), ");</script>\n",
	})
	local nav = table.concat({
		'<nav id="topmenu" aria-label="Main menu"></nav>\n',
		"<script>L.require('theme.menu').then(function(menu) { menu.render(); });</script>\n",
	})
	return document_start(title, head) .. banner(ctx.script_name .. "/", nav) .. '<div id="maincontent">\n'
end

function M.footer()
	return page_end
end

-- The `view` action: the framework loads the view module P into the
-- element "view", replacing the placeholder.
function M.view(ctx, view_path, title)
	return table.concat({
		M.header(ctx, title),
		'<div id="view">\n<div class="spinning">Loading view…</div>\n</div>\n',
		"<script>L.require('ui').then(function(ui) { ui.instantiateView(",
		script_json(view_path), "); });</script>\n",
		M.footer(),
	})
end

function M.login(action_url, username, failed, home)
	local body = {
		'<div class="login">\n<h1>Authorization Required</h1>\n',
	}
	if failed then
		body[#body + 1] = '<p class="alert-message error" role="alert">Invalid username or password.</p>\n'
	end
	body[#body + 1] = table.concat({
		'<form method="post" action="', M.escape(action_url), '">\n',
		'<label>Username <input type="text" name="luci_username" autocomplete="username" value="',
		M.escape(username or ""), '"></label>\n',
		'<label>Password <input type="password" name="luci_password" autocomplete="current-password">',
		"</label>\n",
		'<button type="submit">Log in</button>\n',
		"</form>\n</div>\n",
	})
	return document("Authorization Required", table.concat(body), home)
end

function M.error(title, message, home)
	return document(title, "<h1>" .. M.escape(title) .. "</h1>\n<p>" .. M.escape(message) .. "</p>\n", home)
end

return M
