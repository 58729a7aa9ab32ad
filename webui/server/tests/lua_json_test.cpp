/*
 * Tests the conversion through two tables of input and expected text, plus cases a C string cannot
 * express. One table sends JSON text to Lua and back; the other runs Lua chunks and prints what
 * they return. Both helpers reduce any conversion failure to the word "error", so a row checks
 * that a step failed, not which one or with what message. The rows of a table share one Lua state,
 * so each helper has to cope with what earlier rows left.
 */
#include "lua_json.h"
#include "lua_state.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// JSON text -> Lua -> JSON text, or "error" when a step fails.
std::string round_trip(lua_State *L, const std::string &text)
{
	const char *error;
	json_ptr obj = lua_json_parse(text.c_str(), text.size(), &error);
	if (error)
		return "error";
	if (!lua_json_push(L, obj.get()))
		return "error";
	json_ptr back = lua_json_from_lua(L, -1, &error);
	// Popped before the error check, so a failed row leaves nothing on the shared stack.
	lua_pop(L, 1);
	if (error)
		return "error";
	return back ? json_object_to_json_string_ext(back.get(), JSON_C_TO_STRING_PLAIN) : "null";
}

// The JSON text of what a Lua chunk returns.
std::string from_chunk(lua_state &lua, const char *chunk)
{
	// Drops the result or error message of the previous chunk.
	lua_settop(lua.L, 0);
	lua_json_push_array_mt(lua.L);
	// Chunks get the very table the converter compares against; a look-alike would not mark a
	// list.
	lua_setglobal(lua.L, "array_mt");
	if (luaL_dostring(lua.L, chunk) != 0)
		return std::string("chunk failed: ") + lua_tostring(lua.L, -1);
	const char *error;
	json_ptr obj = lua_json_from_lua(lua.L, -1, &error);
	if (error)
		return "error";
	return obj ? json_object_to_json_string_ext(obj.get(), JSON_C_TO_STRING_PLAIN) : "null";
}

// The input is JSON text in round_trips and a Lua chunk in lua_values; the output is compact JSON
// or "error".
struct text_case {
	const char *in, *out;
};

// The script row shows that plain output still escapes the slash: the text parses to a bare "/"
// and is written back as "\/".
const text_case round_trips[] = {
        {"[]", "[]"},
        {"{}", "{}"},
        {"[1,2.5,\"x\",true,false]", "[1,2.5,\"x\",true,false]"},
        {"{\"a\":{\"b\":[1,{\"c\":[]}]}}", "{\"a\":{\"b\":[1,{\"c\":[]}]}}"},
        // A hole keeps its place; a trailing null has no Lua form.
        {"[null,1]", "[null,1]"},
        {"[1,null]", "[1]"},
        {"{\"gone\":null}", "{}"},
        {"12", "12"},
        {"-3", "-3"},
        {"\"s\"", "\"s\""},
        {"\"a\\u0000b\"", "\"a\\u0000b\""},
        {"\"<\\/script>\"", "\"<\\/script>\""},
        {" {} \n\t", "{}"},
        {"", "error"},
        {"{", "error"},
        {"[1,]", "error"},
        {"{} x", "error"},
        {"{}{}", "error"},
        {"nul", "error"},
        {"{\"a\":1,}", "error"},
        // No JSON, though the tokener takes them.
        {"[NaN]", "error"},
        {"[[Infinity]]", "error"},
        {"{\"x\":-Infinity}", "error"},
};

TEST(lua_json, round_trips)
{
	lua_state lua;
	for (const auto &c : round_trips)
		EXPECT_EQ(c.out, round_trip(lua.L, c.in)) << c.in;
}

TEST(lua_json, rejects_nul_bytes_and_deep_nests)
{
	lua_state lua;
	// The explicit length 4 keeps the NUL after "[1]"; without it the string would stop at three
	// bytes and parse well.
	EXPECT_EQ("error", round_trip(lua.L, std::string("[1]\0", 4)));
	// 128 + 10 gives 138 open brackets, which is more than the tokener, created with the same
	// limit, accepts.
	std::string deep = std::string(lua_json_max_depth + 10, '[') + std::string(lua_json_max_depth + 10, ']');
	EXPECT_EQ("error", round_trip(lua.L, deep));
	std::string fine = std::string(20, '[') + std::string(20, ']');
	EXPECT_EQ(fine, round_trip(lua.L, fine));
}

// The rows cover the choice between list and object, the 64-bit edge of integers, and values
// without a JSON form. The two cycles go through a string key and through index 1, so both the
// object and the array path must stop at the depth limit.
const text_case lua_values[] = {
        {"return {1, 2, 3}", "[1,2,3]"},
        {"return {}", "{}"},
        {"return setmetatable({}, array_mt)", "[]"},
        {"return setmetatable({[2] = 'b'}, array_mt)", "[null,\"b\"]"},
        {"return {[1] = 1, [3] = 3}", "{\"1\":1,\"3\":3}"},
        {"return {[1.5] = 'x'}", "{\"1.5\":\"x\"}"},
        {"return {x = {true}}", "{\"x\":[true]}"},
        {"return 1.5", "1.5"},
        {"return 2^53", "9007199254740992"},
        {"return -2^63", "-9223372036854775808"},
        {"return 2^63", "9.2233720368547758e+18"},
        {"return 0/0", "null"},
        {"return 1/0", "null"},
        {"return 'a\\0b'", "\"a\\u0000b\""},
        {"return nil", "null"},
        {"return function() end", "error"},
        {"return {f = print}", "error"},
        {"return {[true] = 1}", "error"},
        {"local t = {} t.t = t return t", "error"},
        {"local t = {} t[1] = t return t", "error"},
};

TEST(lua_json, from_lua_values)
{
	lua_state lua;
	for (const auto &c : lua_values)
		EXPECT_EQ(c.out, from_chunk(lua, c.in)) << c.in;
}

TEST(lua_json, lua_strings_keep_nul_bytes)
{
	lua_state lua;
	const char *error;
	json_ptr obj = lua_json_parse("[\"a\\u0000b\"]", 12, &error);
	ASSERT_TRUE(obj);
	ASSERT_TRUE(lua_json_push(lua.L, obj.get()));
	lua_rawgeti(lua.L, -1, 1);
	size_t len;
	lua_tolstring(lua.L, -1, &len);
	// The three bytes are a, NUL and b; a push that relied on the terminator would give 1.
	EXPECT_EQ(3u, len);
}

} // namespace
