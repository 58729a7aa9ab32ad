-- Sessions of the RPC daemon as the interface uses them: found through a
-- cookie named by a node's `auth` methods, opened from the login form,
-- and asked about the access-control groups a page depends on.

local M = {}

M.null_id = "00000000000000000000000000000000"
M.cookie_name = "sysauth"

local function random_hex(bytes)
	local f = io.open("/dev/urandom", "rb")
	if not f then
		return nil
	end
	local raw = f:read(bytes)
	f:close()
	if not raw or #raw ~= bytes then
		return nil
	end
	return (raw:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

-- A session counts only when the daemon knows it and it carries a token:
-- the null session and sessions opened by other clients carry none.
function M.lookup(bus, sid)
	if type(sid) ~= "string" or sid == "" then
		return nil
	end
	local reply = bus:call("session", "get", { ubus_rpc_session = sid })
	local values = reply and reply.values
	if type(values) ~= "table" or type(values.token) ~= "string" then
		return nil
	end
	return { id = sid, token = values.token, username = values.username }
end

-- The session named by the first "cookie:NAME" method whose cookie holds
-- a live session.
function M.from_cookies(bus, methods, cookies)
	if type(methods) ~= "table" then
		return nil
	end
	for _, method in ipairs(methods) do
		local name = type(method) == "string" and method:match("^cookie:(.+)$")
		if name then
			local s = M.lookup(bus, cookies[name])
			if s then
				return s
			end
		end
	end
	return nil
end

-- Opens a session for the credentials and stores a fresh token in it.
-- nil when the daemon refuses the login or the token cannot be stored.
function M.login(bus, username, password)
	local reply = bus:call("session", "login", { username = username, password = password })
	local sid = reply and reply.ubus_rpc_session
	if type(sid) ~= "string" then
		return nil
	end
	local token = random_hex(16)
	if not token or not bus:call("session", "set", {
		ubus_rpc_session = sid,
		values = { token = token, username = username },
	}) then
		bus:call("session", "destroy", { ubus_rpc_session = sid })
		return nil
	end
	return { id = sid, token = token, username = username }
end

function M.cookie_header(sid, script_name, https)
	local cookie = M.cookie_name .. "=" .. sid .. "; Path=" .. script_name .. "/; HttpOnly; SameSite=Strict"
	if https then
		cookie = cookie .. "; Secure"
	end
	return { "Set-Cookie", cookie }
end

-- Answers which access-control groups a session holds, asking the daemon
-- once per group and permission.
function M.group_checker(bus, sid)
	local cache = {}
	local function holds(group, perm)
		local key = perm .. "\0" .. group
		if cache[key] == nil then
			local reply = bus:call("session", "access", {
				ubus_rpc_session = sid, scope = "access-group", object = group, ["function"] = perm,
			})
			cache[key] = (reply and reply.access) == true
		end
		return cache[key]
	end
	return holds
end

-- Whether a node's `depends` `acl` list is satisfied, and whether the page
-- is read-only (no listed group held for writing).
function M.check_depends(holds, depends)
	local acl = type(depends) == "table" and depends.acl
	if type(acl) ~= "table" then
		return true, false
	end
	local writable = false
	for _, group in ipairs(acl) do
		if type(group) ~= "string" then
			return false, true
		end
		local w = holds(group, "write")
		if not w and not holds(group, "read") then
			return false, true
		end
		writable = writable or w
	end
	return true, #acl > 0 and not writable
end

return M
