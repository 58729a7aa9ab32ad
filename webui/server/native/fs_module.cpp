// Lua module `luci.fs`: the one file-system operation plain Lua lacks,
// listing a directory.
//
//   local fs = require "luci.fs"
//   local names, err = fs.dir(path)   -- sorted names, without . and ..
#include "lua_module.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct dir_closer {
	void operator()(DIR *d) const
	{
		closedir(d);
	}
};

int push_error(lua_State *L, int err)
{
	lua_pushnil(L);
	lua_pushstring(L, strerror(err));
	return 2;
}

int fs_dir(lua_State *L)
{
	const char *path = luaL_checkstring(L, 1);
	std::vector<std::string> names;
	{
		std::unique_ptr<DIR, dir_closer> dir(opendir(path));
		if (!dir)
			return push_error(L, errno);
		// readdir gives NULL both at the end and on a failure; only errno,
		// cleared before each call, tells a half-read directory from a
		// whole one.
		for (;;) {
			errno = 0;
			dirent *e = readdir(dir.get());
			if (!e)
				break;
			if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
				names.emplace_back(e->d_name);
		}
		if (errno != 0)
			return push_error(L, errno);
	}
	std::sort(names.begin(), names.end());
	lua_createtable(L, (int)names.size(), 0);
	for (size_t i = 0; i < names.size(); i++) {
		lua_pushlstring(L, names[i].data(), names[i].size());
		lua_rawseti(L, -2, (int)i + 1);
	}
	return 1;
}

const luaL_Reg functions[] = {
        {"dir", fs_dir},
        {nullptr, nullptr},
};

} // namespace

LUCI_MODULE_ENTRY int luaopen_luci_fs(lua_State *L)
{
	luaL_register(L, "luci.fs", functions);
	return 1;
}
