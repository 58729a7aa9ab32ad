// Conversion between json-c values and Lua values, shared by the JSON
// module and the bus module (bus arguments and replies travel as JSON).
//
//   object <-> table with string keys
//   array  <-> table with the keys 1..n, marked with the array metatable
//   string <-> string (embedded NULs kept), number <-> number,
//   boolean <-> boolean, null -> nil
//
// A Lua table counts as an array when it carries the array metatable, or
// when its keys are exactly 1..n with n > 0; every other table, the empty
// one included, is an object. Integral numbers that fit 64 bits print as
// JSON integers, NaN and infinities as null.
//
// Neither direction raises a Lua error of its own: failures come back as
// false / an empty holder with a message, so callers can release what they
// hold before reporting. (Lua may still raise on memory exhaustion.)
#pragma once

#include "json_ptr.h"

#include <json-c/json.h>
#include <lua.hpp>

// Nesting limit in both directions; also stops reference cycles.
constexpr int lua_json_max_depth = 128;

// Registry key of the array metatable.
extern const char lua_json_array_key[];

// Pushes the array metatable (created on first use).
void lua_json_push_array_mt(lua_State *L);

// Pushes the Lua value of obj. False (nothing pushed) when the nesting is
// too deep or the Lua stack cannot grow.
bool lua_json_push(lua_State *L, json_object *obj);

// The JSON value of the Lua value at idx, or an empty holder with *error
// set for values that have no JSON form (functions, userdata, cycles, deep
// nests, non-string non-number keys) or when json-c runs out of memory. A
// nil value gives an empty holder with *error NULL.
json_ptr lua_json_from_lua(lua_State *L, int idx, const char **error);

// Parses text (len bytes) as one JSON value with nothing but white space
// after it. An empty holder with *error set on malformed text; JSON null
// gives an empty holder with *error NULL.
json_ptr lua_json_parse(const char *text, size_t len, const char **error);
