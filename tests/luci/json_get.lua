-- json_get.lua PATH: prints the value at PATH (names joined by "."; list
-- positions as numbers) of the JSON on standard input; "nil" when absent,
-- tables as JSON.
package.cpath = "/usr/lib/lua/?.so;" .. package.cpath
local json = require "luci.json"
local value = json.parse(io.stdin:read("*a"))
for name in (arg[1] or ""):gmatch("[^.]+") do
	if type(value) ~= "table" then
		value = nil
		break
	end
	local key = tonumber(name) or name
	value = value[key]
end
if type(value) == "table" then
	print(json.stringify(value))
else
	print(tostring(value))
end
