// Lua module `luci.fs`: the one file-system operation plain Lua lacks,
// listing a directory.
//
//   local fs = require "luci.fs"
//   local names, err = fs.dir(path)   -- sorted names, without . and ..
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

int fs_dir(lua_State *L)
{
	const char *path = luaL_checkstring(L, 1);
	std::vector<std::string> names;
	{
		std::unique_ptr<DIR, dir_closer> dir(opendir(path));
		if (!dir) {
			int err = errno;
			lua_pushnil(L);
			lua_pushstring(L, strerror(err));
			return 2;
		}
		while (dirent *e = readdir(dir.get())) {
			if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
				names.emplace_back(e->d_name);
		}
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

extern "C" int luaopen_luci_fs(lua_State *L)
{
	luaL_register(L, "luci.fs", functions);
	return 1;
}
