-- Dispatches /cgi-bin/luci/<path> through the menu tree: finds the node,
-- authenticates below nodes with `auth`, checks the node's `depends`
-- `acl` against the session's groups, and runs the node's action.
--
-- Actions: "view" (the page that starts the browser framework on a view
-- module), "firstchild" (a redirect to the first child the session may
-- open) and the built-in "menu" of the node admin/menu (the tree as JSON,
-- each node marked `satisfied` or not for the session).

local json = require "luci.json"
local http = require "luci.http"
local menu = require "luci.menu"
local pages = require "luci.pages"
local session = require "luci.session"

local M = {}

local html = { "Content-Type", "text/html; charset=UTF-8" }
local no_cache = { "Cache-Control", "no-cache" }

local function respond_page(status, body, extra)
	local headers = { html, no_cache }
	if extra then
		headers[#headers + 1] = extra
	end
	http.respond(status, headers, body)
end

local function forbidden()
	http.respond("403 Forbidden", { { "Content-Type", "text/plain; charset=UTF-8" }, no_cache }, "Forbidden\n")
end

-- The product name at the top of every page leads back to the start.
local function home_of(script_name)
	return script_name .. "/"
end

-- An error page whose heading is the status's reason phrase.
local function error_page(req, code, reason, message)
	respond_page(code .. " " .. reason, pages.error(reason, message, home_of(req.script_name)))
end

local function not_found(ctx, message)
	error_page(ctx, "404", "Not Found", message)
end

-- The root and admin/menu exist even when no menu file names them.
local function add_builtin_nodes(root)
	if not root.action then
		root.action = { type = "firstchild" }
	end
	local admin = root.children.admin
	if admin and not admin.children.menu then
		admin.children.menu = { name = "menu", children = {}, action = { type = "menu" } }
	end
end

-- The `auth` of the deepest node on the path that has one.
local function effective_auth(chain)
	local auth
	for _, node in ipairs(chain) do
		if type(node.auth) == "table" then
			auth = node.auth
		end
	end
	return auth
end

local function show_login(req, url, username, failed)
	respond_page("403 Forbidden", pages.login(url, username, failed, home_of(req.script_name)),
		{ "X-LuCI-Login-Required", "yes" })
end

-- No session below a node that wants one: credentials from the login form
-- open a session and come back to the same page with its cookie;
-- otherwise the form is shown.
local function handle_login(req, bus, url)
	local username, password = req.form.luci_username, req.form.luci_password
	if not username or not password then
		return show_login(req, url)
	end
	local s = session.login(bus, username, password)
	if not s then
		return show_login(req, url, username, true)
	end
	http.redirect(url, { session.cookie_header(s.id, req.script_name, req.https), no_cache })
end

-- Names below node leading to the page a "firstchild" action stands for:
-- the `preferred` child first, then the children in menu order, skipping
-- those the session may not open and those that are no page (the menu
-- data, unknown actions). A child with its own `auth` is taken as it is,
-- since what lies below it depends on a login yet to come.
local first_page_below

local function page_from(child, holds)
	if type(child.action) ~= "table" or not session.check_depends(holds, child.depends) then
		return nil
	end
	if child.action.type == "view" or child.action.type == "firstchild" and type(child.auth) == "table" then
		return { child.name }
	end
	if child.action.type ~= "firstchild" then
		return nil
	end
	local below = first_page_below(child, holds)
	if below then
		table.insert(below, 1, child.name)
	end
	return below
end

function first_page_below(node, holds)
	local candidates = menu.sorted_children(node)
	local preferred = node.children[node.action.preferred or ""]
	if preferred then
		table.insert(candidates, 1, preferred)
	end
	for _, child in ipairs(candidates) do
		local names = page_from(child, holds)
		if names then
			return names
		end
	end
	return nil
end

local function menu_tree(node, holds)
	local out = menu.spec_of(node)
	out.satisfied, out.readonly = session.check_depends(holds, node.depends)
	local children, any = {}, false
	for name, child in pairs(node.children) do
		children[name] = menu_tree(child, holds)
		any = true
	end
	if any then
		out.children = children
	end
	return out
end

local actions = {}

function actions.firstchild(ctx)
	local below = first_page_below(ctx.node, ctx.holds)
	if not below then
		return not_found(ctx, "No page is available here.")
	end
	local path = {}
	for _, name in ipairs(ctx.node_path) do
		path[#path + 1] = name
	end
	for _, name in ipairs(below) do
		path[#path + 1] = name
	end
	http.redirect(http.build_url(ctx.script_name, path), { no_cache })
end

function actions.view(ctx)
	local view_path = ctx.node.action.path
	if type(view_path) ~= "string" then
		return not_found(ctx, "This page names no view.")
	end
	respond_page("200 OK", pages.view(ctx, view_path, ctx.node.title or "Administration"))
end

function actions.menu(ctx)
	local text = json.stringify(menu_tree(ctx.root, ctx.holds))
	http.respond("200 OK", { { "Content-Type", "application/json; charset=UTF-8" }, no_cache }, text)
end

function M.dispatch(req, bus, root)
	add_builtin_nodes(root)
	local chain, node, rest = menu.resolve(root, req.path)
	local node_path = {}
	for i = 1, #req.path - #rest do
		node_path[i] = req.path[i]
	end

	local ctx = {
		root = root, node = node, node_path = node_path, rest = rest,
		script_name = req.script_name, request_path = req.path, sid = session.null_id,
	}
	local auth = effective_auth(chain)
	if auth then
		local s = session.from_cookies(bus, auth.methods, req.cookies)
		if not s then
			if auth.login ~= true then
				return forbidden()
			end
			return handle_login(req, bus, http.build_url(req.script_name, req.path))
		end
		ctx.sid, ctx.token = s.id, s.token
	end

	ctx.holds = session.group_checker(bus, ctx.sid)
	local satisfied, readonly = session.check_depends(ctx.holds, node.depends)
	if not satisfied then
		return forbidden()
	end
	if #rest > 0 and not node.wildcard then
		return not_found(ctx, "No page is registered at this address.")
	end
	local spec = menu.spec_of(node)
	spec.satisfied, spec.readonly = true, readonly
	ctx.nodespec = spec

	local action = type(node.action) == "table" and actions[node.action.type]
	if not action then
		return not_found(ctx, "No page is registered at this address.")
	end
	action(ctx)
end

-- The longest time one request may wait for the daemons on the bus, all
-- its calls together. Past it the request ends with 503, so a daemon that
-- stops answering costs the visitor a few seconds and an honest error, not
-- half a minute per call and a login form as if the session were gone.
M.bus_budget_ms = 8000

local status_timeout, status_connection_failed = 7, 10

-- Raised, as this very table, by a call that found the bus not answering.
local unavailable = {}

-- The connection as the request's code uses it: a call that timed out or
-- lost the bus ends the request instead of reading as a refusal.
local function guarded(conn)
	local guard = {}
	function guard:call(...)
		local reply, status, message = conn:call(...)
		if not reply and (status == status_timeout or status == status_connection_failed) then
			error(unavailable, 0)
		end
		return reply, status, message
	end
	return guard
end

local function service_unavailable(req, why)
	error_page(req, "503", "Service Unavailable", why)
end

-- The CGI program's entry: one request, one bus connection.
function M.run()
	local req = http.request()
	local bus = require("luci.bus").connect()
	if not bus then
		return service_unavailable(req, "The system's message bus cannot be reached.")
	end
	bus:set_budget(M.bus_budget_ms)
	local ok, err = xpcall(function() M.dispatch(req, guarded(bus), menu.load()) end, function(e)
		return e == unavailable and e or debug.traceback(e)
	end)
	bus:close()
	if ok then
		return
	end
	if err == unavailable then
		return service_unavailable(req, "The system's services do not answer at the moment; try again shortly.")
	end
	io.stderr:write("luci: ", tostring(err), "\n")
	error_page(req, "500", "Internal Server Error", "The page could not be built.")
end

return M
