// Lua module `luci.json`: JSON text to Lua values and back.
//
//   local json = require "luci.json"
//   local value, err = json.parse(text)      -- nil, message on bad text
//   local text, err = json.stringify(value[, pretty])
//   setmetatable(t, json.array)              -- makes {} print as []
#include "lua_json.h"
#include "lua_module.h"

namespace
{

int json_parse(lua_State *L)
{
	size_t len;
	const char *text = luaL_checklstring(L, 1, &len);
	const char *error;
	json_ptr obj = lua_json_parse(text, len, &error);
	if (error) {
		lua_pushnil(L);
		lua_pushstring(L, error);
		return 2;
	}
	bool pushed = lua_json_push(L, obj.get());
	if (!pushed) {
		lua_pushnil(L);
		lua_pushstring(L, "nesting too deep");
		return 2;
	}
	return 1;
}

int json_stringify(lua_State *L)
{
	lua_settop(L, 2);
	int flags =
	        lua_toboolean(L, 2) ? JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_PRETTY_TAB : JSON_C_TO_STRING_PLAIN;
	const char *error;
	json_ptr obj = lua_json_from_lua(L, 1, &error);
	if (error) {
		lua_pushnil(L);
		lua_pushstring(L, error);
		return 2;
	}
	// The default escaping of "/" keeps "</script>" out of text that pages
	// embed in a script element.
	static const char null_text[] = "null";
	size_t len = sizeof null_text - 1;
	const char *text = obj ? json_object_to_json_string_length(obj.get(), flags, &len) : null_text;
	if (!text) {
		lua_pushnil(L);
		lua_pushstring(L, "out of memory");
		return 2;
	}
	lua_pushlstring(L, text, len);
	return 1;
}

const luaL_Reg functions[] = {
        {"parse", json_parse},
        {"stringify", json_stringify},
        {nullptr, nullptr},
};

} // namespace

LUCI_MODULE_ENTRY int luaopen_luci_json(lua_State *L)
{
	luaL_register(L, "luci.json", functions);
	lua_json_push_array_mt(L);
	lua_setfield(L, -2, "array");
	return 1;
}
