// A Lua state for the tests, closed on scope exit, with a helper that runs
// a chunk and gives back its one result as text.
#pragma once

#include <lua.hpp>
#include <string>

struct lua_state {
	lua_State *L = luaL_newstate();
	lua_state()
	{
		luaL_openlibs(L);
	}
	~lua_state()
	{
		lua_close(L);
	}
	lua_state(const lua_state &) = delete;
	lua_state &operator=(const lua_state &) = delete;

	// The chunk's result converted with tostring, or "error: ..." when it
	// fails.
	std::string run(const std::string &chunk)
	{
		lua_settop(L, 0);
		if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
			return std::string("error: ") + lua_tostring(L, -1);
		lua_getglobal(L, "tostring");
		lua_insert(L, -2);
		lua_call(L, 1, 1);
		size_t len;
		const char *s = lua_tolstring(L, -1, &len);
		return std::string(s, len);
	}
};
