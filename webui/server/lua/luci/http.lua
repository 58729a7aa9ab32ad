-- The CGI side of one request: what the web server hands over in the
-- environment and on standard input, and the answer written back.

local M = {}

-- Login forms are tiny; a larger body is not read at all, so a client
-- cannot make the program buffer an arbitrary amount.
local max_form_bytes = 65536

function M.urldecode(s)
	s = s:gsub("%+", " ")
	return (s:gsub("%%(%x%x)", function(h) return string.char(tonumber(h, 16)) end))
end

-- Path components go back into Location headers and links, so everything
-- but the unreserved characters is escaped: no CR/LF, quote or angle
-- bracket can leave a request's path in an answer.
function M.urlencode(s)
	return (s:gsub("[^%w%-%._~]", function(c) return string.format("%%%02X", c:byte()) end))
end

function M.build_url(script_name, parts)
	local out = {}
	for i, part in ipairs(parts) do
		out[i] = M.urlencode(part)
	end
	return script_name .. "/" .. table.concat(out, "/")
end

-- "a=1&b=2" into {a = "1", b = "2"}; the first value of a repeated name wins.
function M.parse_urlencoded(text)
	local values = {}
	for pair in text:gmatch("[^&;]+") do
		local name, value = pair:match("^([^=]*)=?(.*)$")
		name = M.urldecode(name)
		if name ~= "" and values[name] == nil then
			values[name] = M.urldecode(value)
		end
	end
	return values
end

function M.parse_cookies(header)
	local cookies = {}
	for pair in (header or ""):gmatch("[^;]+") do
		local name, value = pair:match("^%s*([^=%s]+)%s*=%s*(.-)%s*$")
		if name and cookies[name] == nil then
			cookies[name] = value
		end
	end
	return cookies
end

local function split_path(path)
	local parts = {}
	for part in (path or ""):gmatch("[^/]+") do
		parts[#parts + 1] = part
	end
	return parts
end

local function read_form(env)
	if env("REQUEST_METHOD") ~= "POST" then
		return {}
	end
	local ctype = (env("CONTENT_TYPE") or ""):lower()
	local length = tonumber(env("CONTENT_LENGTH") or "")
	if not ctype:find("^application/x%-www%-form%-urlencoded") or not length
		or length <= 0 or length > max_form_bytes then
		return {}
	end
	return M.parse_urlencoded(io.stdin:read(length) or "")
end

-- The request as the dispatcher sees it. env defaults to os.getenv.
function M.request(env)
	env = env or os.getenv
	return {
		method = env("REQUEST_METHOD") or "GET",
		script_name = env("SCRIPT_NAME") or "",
		path = split_path(env("PATH_INFO")),
		cookies = M.parse_cookies(env("HTTP_COOKIE")),
		https = env("HTTPS") == "on",
		form = read_form(env),
	}
end

-- Writes a whole answer: status line ("403 Forbidden"), headers as a
-- list of {name, value} pairs, then the body.
function M.respond(status, headers, body)
	local out = { "Status: ", status, "\r\n" }
	for _, h in ipairs(headers) do
		out[#out + 1] = h[1] .. ": " .. h[2] .. "\r\n"
	end
	out[#out + 1] = "\r\n"
	out[#out + 1] = body or ""
	io.stdout:write(table.concat(out))
	io.stdout:flush()
end

function M.redirect(url, extra_headers)
	local headers = { { "Location", url } }
	for _, h in ipairs(extra_headers or {}) do
		headers[#headers + 1] = h
	end
	headers[#headers + 1] = { "Content-Type", "text/plain; charset=UTF-8" }
	M.respond("302 Found", headers, "")
end

return M
