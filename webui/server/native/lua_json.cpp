/*
 * Converts json-c trees to Lua values and back, and parses JSON text into such trees. Each
 * direction has one recursive function that chooses by type and hands objects, arrays and tables
 * to helpers, which call it again with depth + 1; the public functions start it at depth 0. The
 * way to Lua pushes one value or leaves the stack as it was. The way back leaves the stack
 * balanced and reports through *error, because an empty holder alone also stands for null. Both
 * share one metatable, kept in the registry, that marks lists.
 */
#include "lua_json.h"

#include <cmath>
#include <cstring>

const char lua_json_array_key[] = "luci.json.array";

void lua_json_push_array_mt(lua_State *L)
{
	// The registry gives a Lua state a single marker table, so is_array_mt can compare by
	// identity. Either path leaves exactly one table pushed.
	lua_getfield(L, LUA_REGISTRYINDEX, lua_json_array_key);
	if (lua_istable(L, -1))
		return;
	lua_pop(L, 1);
	lua_newtable(L);
	lua_pushstring(L, "array");
	lua_setfield(L, -2, "__jsontype");
	lua_pushvalue(L, -1);
	lua_setfield(L, LUA_REGISTRYINDEX, lua_json_array_key);
}

namespace
{

bool push_value(lua_State *L, json_object *obj, int depth);

bool push_object(lua_State *L, json_object *obj, int depth)
{
	lua_createtable(L, 0, json_object_object_length(obj));
	json_object_object_foreach(obj, key, member)
	{
		lua_pushstring(L, key);
		if (!push_value(L, member, depth + 1)) {
			// The key and the half-built table both go, so a failure deep down unwinds to the
			// stack the first caller had.
			lua_pop(L, 2);
			return false;
		}
		// A null member arrives as nil, and assigning nil leaves the key absent: {"gone":null}
		// becomes an empty table.
		lua_rawset(L, -3);
	}
	return true;
}

bool push_array(lua_State *L, json_object *obj, int depth)
{
	size_t n = json_object_array_length(obj);
	lua_createtable(L, (int)n, 0);
	for (size_t i = 0; i < n; i++) {
		if (!push_value(L, json_object_array_get_idx(obj, i), depth + 1)) {
			lua_pop(L, 1);
			return false;
		}
		// A null element leaves a hole at its index, so [null,1] has only the key 2.
		lua_rawseti(L, -2, (int)i + 1);
	}
	lua_json_push_array_mt(L);
	lua_setmetatable(L, -2);
	return true;
}

bool push_value(lua_State *L, json_object *obj, int depth)
{
	// Scalars are checked too. Four slots cover one level: a list needs at most three, for itself,
	// a new metatable and the string being set on it.
	if (depth > lua_json_max_depth || !lua_checkstack(L, 4))
		return false;
	switch (json_object_get_type(obj)) {
	case json_type_null:
		lua_pushnil(L);
		return true;
	case json_type_boolean:
		lua_pushboolean(L, json_object_get_boolean(obj));
		return true;
	case json_type_int:
		lua_pushnumber(L, (lua_Number)json_object_get_double(obj));
		return true;
	case json_type_double: {
		// The tokener takes NaN and Infinity even when strict, but they are
		// no JSON and could not be written back.
		double d = json_object_get_double(obj);
		if (!std::isfinite(d))
			return false;
		lua_pushnumber(L, (lua_Number)d);
		return true;
	}
	case json_type_string:
		lua_pushlstring(L, json_object_get_string(obj), (size_t)json_object_get_string_len(obj));
		return true;
	case json_type_object:
		return push_object(L, obj, depth);
	case json_type_array:
		return push_array(L, obj, depth);
	}
	return false;
}

const char out_of_memory[] = "out of memory";

json_ptr from_value(lua_State *L, int idx, int depth, const char **error);

// What a json-c constructor made, or an empty holder with *error set when
// it had no memory.
json_ptr made(json_object *obj, const char **error)
{
	// Success leaves *error untouched, so it must be cleared before the call.
	if (!obj)
		*error = out_of_memory;
	return json_ptr(obj);
}

json_ptr from_number(lua_Number n, const char **error)
{
	// *error stays clear, so the caller reads the empty holder as null and not as a failure.
	if (!std::isfinite(n))
		return nullptr;
	// 2^63 is exactly representable; anything below it fits an int64.
	if (n == std::floor(n) && n >= -9223372036854775808.0 && n < 9223372036854775808.0)
		return made(json_object_new_int64((int64_t)n), error);
	// Fractions and values outside the range stay doubles: 2^63 lands here, while -2^63 is still
	// an integer.
	return made(json_object_new_double(n), error);
}

// Identity with the registry's table decides; a __jsontype field in some other metatable does not
// count.
bool is_array_mt(lua_State *L, int idx)
{
	if (!lua_getmetatable(L, idx))
		return false;
	lua_json_push_array_mt(L);
	bool same = lua_rawequal(L, -1, -2);
	lua_pop(L, 2);
	return same;
}

// The largest positive integer key, and whether every key is one (so the
// table reads as a list 1..n).
struct key_census {
	int max_index = 0;
	int count = 0;
	bool only_indices = true;
};

// idx must be absolute, since the key pushed for lua_next would shift a relative one.
key_census census(lua_State *L, int idx)
{
	key_census c;
	lua_pushnil(L);
	while (lua_next(L, idx)) {
		lua_pop(L, 1);
		c.count++;
		// The type is tested first, so a string key "1" does not pass for an index.
		if (lua_type(L, -1) == LUA_TNUMBER) {
			lua_Number k = lua_tonumber(L, -1);
			if (k >= 1 && k == std::floor(k) && k <= 0x7fffffff) {
				if ((int)k > c.max_index)
					c.max_index = (int)k;
				continue;
			}
		}
		c.only_indices = false;
	}
	return c;
}

json_ptr array_from_table(lua_State *L, int idx, int length, int depth, const char **error)
{
	json_ptr arr = made(json_object_new_array(), error);
	if (!arr)
		return nullptr;
	for (int i = 1; i <= length; i++) {
		// A hole reads as nil and becomes a null element: {[2] = 'b'} with the metatable gives
		// [null,"b"].
		lua_rawgeti(L, idx, i);
		*error = nullptr;
		json_ptr member = from_value(L, lua_gettop(L), depth + 1, error);
		lua_pop(L, 1);
		if (*error)
			return nullptr;
		// A member the array could not take is still the caller's.
		if (json_object_array_add(arr.get(), member.get()) != 0) {
			*error = out_of_memory;
			return nullptr;
		}
		member.release();
	}
	return arr;
}

json_ptr object_from_table(lua_State *L, int idx, int depth, const char **error)
{
	json_ptr obj = made(json_object_new_object(), error);
	if (!obj)
		return nullptr;
	lua_pushnil(L);
	while (lua_next(L, idx)) {
		int type = lua_type(L, -2);
		if (type != LUA_TSTRING && type != LUA_TNUMBER) {
			*error = "table key is neither a string nor a number";
			lua_pop(L, 2);
			return nullptr;
		}
		// lua_tolstring would turn a number key into a string in place and
		// derail lua_next, so a copy is converted.
		lua_pushvalue(L, -2);
		const char *key = lua_tostring(L, -1);
		*error = nullptr;
		// The stack holds key, value and key copy, so the value sits one below the top.
		json_ptr member = from_value(L, lua_gettop(L) - 1, depth + 1, error);
		// Keys 1 and "1" give the same name; the one lua_next visits later replaces the other.
		if (!*error && json_object_object_add(obj.get(), key, member.get()) != 0)
			*error = out_of_memory;
		if (*error) {
			lua_pop(L, 3);
			return nullptr;
		}
		member.release();
		// Value and key copy go; the original key stays for lua_next to continue from.
		lua_pop(L, 2);
	}
	return obj;
}

json_ptr from_table(lua_State *L, int idx, int depth, const char **error)
{
	// A table that contains itself ends here once depth passes the limit.
	if (depth > lua_json_max_depth || !lua_checkstack(L, 6)) {
		*error = "nesting too deep";
		return nullptr;
	}
	// For a marked table the largest index is the length, so holes count and keys that are no
	// index are dropped.
	if (is_array_mt(L, idx))
		return array_from_table(L, idx, census(L, idx).max_index, depth, error);
	key_census c = census(L, idx);
	// Keys are distinct, so n index keys with maximum n are exactly 1..n. Keys 1 and 3 give count
	// 2 and maximum 3, hence an object.
	if (c.count > 0 && c.only_indices && c.max_index == c.count)
		return array_from_table(L, idx, c.count, depth, error);
	return object_from_table(L, idx, depth, error);
}

json_ptr from_value(lua_State *L, int idx, int depth, const char **error)
{
	switch (lua_type(L, idx)) {
	case LUA_TNIL:
		return nullptr;
	case LUA_TBOOLEAN:
		return made(json_object_new_boolean(lua_toboolean(L, idx)), error);
	case LUA_TNUMBER:
		return from_number(lua_tonumber(L, idx), error);
	case LUA_TSTRING: {
		size_t len;
		const char *s = lua_tolstring(L, idx, &len);
		return made(json_object_new_string_len(s, (int)len), error);
	}
	case LUA_TTABLE:
		return from_table(L, idx, depth, error);
	default:
		*error = "value has no JSON form";
		return nullptr;
	}
}

bool only_blanks(const char *p, const char *end)
{
	for (; p < end; p++)
		if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
			return false;
	return true;
}

} // namespace

bool lua_json_push(lua_State *L, json_object *obj)
{
	return push_value(L, obj, 0);
}

json_ptr lua_json_from_lua(lua_State *L, int idx, const char **error)
{
	*error = nullptr;
	// The helpers push as they go, so a relative index is made absolute: -1 with three values on
	// the stack becomes 3. Pseudo-indices stay as they are.
	if (idx < 0 && idx > LUA_REGISTRYINDEX)
		idx = lua_gettop(L) + idx + 1;
	return from_value(L, idx, 0, error);
}

json_ptr lua_json_parse(const char *text, size_t len, const char **error)
{
	*error = nullptr;
	// This has to come before the tokener, which would take an inner NUL for the end of the text.
	if (memchr(text, '\0', len)) {
		*error = "NUL byte in JSON text";
		return nullptr;
	}
	json_tokener *tok = json_tokener_new_ex(lua_json_max_depth);
	if (!tok) {
		*error = out_of_memory;
		return nullptr;
	}
	json_tokener_set_flags(tok, JSON_TOKENER_STRICT);
	// The terminating NUL is handed over too: it is what tells the tokener
	// that a bare number at the end of the text is complete.
	json_ptr obj(json_tokener_parse_ex(tok, text, (int)len + 1));
	// Error and end position live in the tokener, so both are read before it is freed.
	json_tokener_error err = json_tokener_get_error(tok);
	size_t end = json_tokener_get_parse_end(tok);
	json_tokener_free(tok);
	if (err != json_tokener_success) {
		*error = json_tokener_error_desc(err);
		return nullptr;
	}
	// The tokener was given len + 1 bytes, so end is compared with len before the rest is scanned.
	if (end < len && !only_blanks(text + end, text + len)) {
		*error = "trailing characters after the JSON value";
		return nullptr;
	}
	return obj;
}
