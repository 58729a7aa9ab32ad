// JSON text through the Lua conversion and back: whatever parses must
// convert to Lua and back without fault, and the second trip must give the
// same text as the first.
#include "lua_json.h"

#include <cstdint>
#include <string>

namespace
{

std::string trip(lua_State *L, const std::string &text, bool &ok)
{
	ok = false;
	const char *error;
	json_ptr obj = lua_json_parse(text.c_str(), text.size(), &error);
	if (error)
		return "";
	if (!lua_json_push(L, obj.get()))
		return "";
	json_ptr back = lua_json_from_lua(L, -1, &error);
	lua_settop(L, 0);
	if (error)
		return "";
	ok = true;
	return back ? json_object_to_json_string_ext(back.get(), JSON_C_TO_STRING_PLAIN) : "null";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static lua_State *L = luaL_newstate();
	std::string text(reinterpret_cast<const char *>(data), size);
	bool ok;
	std::string first = trip(L, text, ok);
	if (!ok)
		return 0;
	std::string second = trip(L, first, ok);
	if (!ok || second != first)
		__builtin_trap();
	return 0;
}
