-- The pages the server renders itself: the theme's header and footer, the
-- `view` page that hands over to the browser framework, the login form
-- and plain error pages. Every value from outside is escaped where it
-- lands: as HTML text, in an attribute, or as JSON inside a script.

local json = require "luci.json"

local M = {}

M.resource = "/luci-static/resources"
M.ubuspath = "/ubus/"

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

local function document_start(title, head)
	return table.concat({
		'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n',
		'<meta name="viewport" content="width=device-width, initial-scale=1">\n',
		"<title>", M.escape(title), "</title>\n", head or "", "</head>\n<body>\n",
	})
end

local document_end = "</body>\n</html>\n"

local function document(title, body)
	return document_start(title) .. body .. document_end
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

function M.header(ctx, title)
	local head = table.concat({
		'<script src="', M.escape(M.resource), '/luci.js"></script>\n',
		"<script>L = new LuCI(", script_json(M.settings(ctx)), ");</script>\n",
	})
	return document_start(title, head) .. "<header><h1>" .. M.escape(title) .. "</h1></header>\n"
		.. '<div id="maincontent">\n'
end

function M.footer()
	return "</div>\n<footer></footer>\n" .. document_end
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

function M.login(action_url, username, failed)
	local body = {
		"<h1>Authorization Required</h1>\n",
	}
	if failed then
		body[#body + 1] = '<p class="alert-message error">Invalid username or password.</p>\n'
	end
	body[#body + 1] = table.concat({
		'<form method="post" action="', M.escape(action_url), '">\n',
		'<label>Username <input type="text" name="luci_username" autocomplete="username" value="',
		M.escape(username or ""), '"></label>\n',
		'<label>Password <input type="password" name="luci_password" autocomplete="current-password">',
		"</label>\n",
		'<button type="submit">Log in</button>\n',
		"</form>\n",
	})
	return document("Authorization Required", table.concat(body))
end

function M.error(title, message)
	return document(title, "<h1>" .. M.escape(title) .. "</h1>\n<p>" .. M.escape(message) .. "</p>\n")
end

return M
