// The modules as the CGI program loads them, through require.
#include "lua_state.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

// Every test gets its own Lua state, so modules loaded by one are not cached for another.
struct modules : ::testing::Test {
	lua_state lua;
	void SetUp() override
	{
		// Replaces the C search path, with require turning the dot into a directory separator:
		// luci.json is sought as luci/json.so. A failure here skips the test body.
		ASSERT_EQ("ok", lua.run("package.cpath = '" LUCI_MODULE_DIR "/?.so' return 'ok'"));
	}
};

TEST_F(modules, json_parses_and_stringifies)
{
	EXPECT_EQ("1 b", lua.run("local j = require 'luci.json' local v = j.parse('{\"a\":[1,\"b\"]}') "
	                         "return v.a[1] .. ' ' .. v.a[2]"));
	// Both tables are empty; only the metatable from j.array makes the first print as an array.
	EXPECT_EQ("[[],{}]", lua.run("local j = require 'luci.json' "
	                             "return j.stringify({setmetatable({}, j.array), {}})"));
	EXPECT_EQ("[]", lua.run("local j = require 'luci.json' return j.stringify(j.parse('[]'))"));
	EXPECT_EQ("nil unexpected end of data",
	          lua.run("local j = require 'luci.json' local v, e = j.parse('[') return tostring(v) .. ' ' .. e"));
	EXPECT_EQ("nil value has no JSON form",
	          lua.run("local j = require 'luci.json' local v, e = j.stringify({print}) "
	                  "return tostring(v) .. ' ' .. e"));
	EXPECT_EQ("{\n\t\"a\":1\n}", lua.run("return require('luci.json').stringify({a = 1}, true)"));
}

TEST_F(modules, fs_lists_a_directory_sorted)
{
	// A writable array, because mkdtemp replaces the X characters in place.
	char dir[] = "/tmp/luci-fs-XXXXXX";
	ASSERT_TRUE(mkdtemp(dir));
	// Created out of order, so a sorted listing is less likely to come about by chance.
	for (const char *name : {"b.json", "a.json", "c"})
		std::ofstream(std::string(dir) + "/" + name) << "x";
	EXPECT_EQ("a.json,b.json,c",
	          lua.run(std::string("return table.concat(require('luci.fs').dir('") + dir + "'), ',')"));
	for (const char *name : {"b.json", "a.json", "c"})
		unlink((std::string(dir) + "/" + name).c_str());
	// rmdir needs an empty directory, hence the unlinks first. The removed path then serves as the
	// missing directory below.
	rmdir(dir);
	EXPECT_EQ("nil No such file or directory", lua.run(std::string("local v, e = require('luci.fs').dir('") + dir +
	                                                   "') return tostring(v) .. ' ' .. e"));
}

} // namespace
