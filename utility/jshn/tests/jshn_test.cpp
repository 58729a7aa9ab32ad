/*
 * Checks the key and quoting helpers directly, then the reader and the writer, mostly as a pair. A
 * round trip turns JSON into shell commands, evaluates these into a map without a shell, and lets
 * the writer look its variables up in that map. Other cases inspect the evaluated variables
 * themselves, or hand the writer a map made by hand with contents the reader would not produce.
 */
#include "jshn_names.h"
#include "jshn_read.h"
#include "jshn_write.h"
#include "jshn_eval.h"

#include <cerrno>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace
{

// Reader and writer must get the same prefix, or the lookups miss. The EXPECT checks do not stop
// the function, so a refused text also shows up as a wrong result in the caller. The returned
// c_str pointers stay valid because vars is not changed while the writer runs.
std::string round_trip(const std::string &json, bool indent = false)
{
	std::string commands;
	EXPECT_EQ(0, jshn_read(json, "ns", commands)) << json;
	auto vars = jshn_eval_assignments(commands);
	std::string out;
	jshn_write_options opt;
	opt.indent = indent;
	EXPECT_EQ(0, jshn_write(
	                     "ns",
	                     [&](const std::string &n) {
		                     auto it = vars.find(n);
		                     return it == vars.end() ? nullptr : it->second.c_str();
	                     },
	                     opt, out));
	return out;
}

} // namespace

// Works on bytes, not characters: the two-byte UTF-8 letter after x gives two underscores. An
// empty name still gives one, so the key is never empty here.
TEST(jshn_key, every_byte_but_letters_and_digits_becomes_underscore)
{
	EXPECT_EQ("network_device", jshn_key("network-device"));
	EXPECT_EQ("a_b_c", jshn_key("a.b c"));
	EXPECT_EQ("x__", jshn_key("x\xc3\xa9"));
	EXPECT_EQ("_", jshn_key(""));
	EXPECT_EQ("Lan0", jshn_key("Lan0"));
}

TEST(jshn_shell_quote, single_quotes_survive)
{
	EXPECT_EQ("'it'\\''s'", jshn_shell_quote("it's"));
	EXPECT_EQ("'$(x) `y` \\n'", jshn_shell_quote("$(x) `y` \\n"));
}

struct trip_case {
	const char *in, *out;
};
// Names that share a key share a variable: "a-b" and "a_b" both become a_b, so the later value 2
// wins while the first name and its place remain. Doubles must come back in short form, 1.5 and
// not 1.500000.
static const trip_case trips[] = {
        {R"~({"b":1,"a":"x","c":true,"d":null})~", R"~({ "b": 1, "a": "x", "c": true, "d": null })~"},
        {R"~({"n":{"m":[1,"two",[3],{"k":false}]}})~", R"~({ "n": { "m": [ 1, "two", [ 3 ], { "k": false } ] } })~"},
        {R"~({"network-device":{"eth-0":{"macaddr":"00:11"}}})~",
         R"~({ "network-device": { "eth-0": { "macaddr": "00:11" } } })~"},
        {R"~({"a-b":1,"a_b":2,"c":3})~", R"~({ "a-b": 2, "c": 3 })~"},
        {R"~({"a":1,"a":2})~", R"~({ "a": 2 })~"},
        {R"~({"d":1.5,"e":2.0,"f":-0.25})~", R"~({ "d": 1.5, "e": 2.0, "f": -0.25 })~"},
        {R"~({"q":"it's \"quoted\"\n$(x)"})~", R"~({ "q": "it's \"quoted\"\n$(x)" })~"},
        {R"~({"":1,"path":"/etc/x"})~", R"~({ "": 1, "path": "/etc/x" })~"},
        {"{}", "{ }"},
};

TEST(jshn, read_then_write_keeps_order_types_and_names)
{
	for (auto &c : trips)
		EXPECT_EQ(c.out, round_trip(c.in)) << c.in;
}

TEST(jshn, indented_form_uses_tabs)
{
	EXPECT_EQ("{\n\t\"a\": {\n\t\t\"b\": 1\n\t}\n}", round_trip(R"~({"a":{"b":1}})~", true));
}

// Containers are stored as handles numbered from one counter: the object takes J_T1, the array
// J_A2, and JSON_SEQ ends at 2. A null has an empty value, so only its type variable tells it from
// an empty string.
TEST(jshn_read, shell_values_follow_the_type)
{
	std::string commands;
	ASSERT_EQ(0, jshn_read(R"~({"i":42,"d":1.5,"t":true,"f":false,"z":null,"o":{},"l":[]})~", "", commands));
	auto v = jshn_eval_assignments(commands);
	EXPECT_EQ("42", v["J_V_i"]);
	EXPECT_EQ("1.500000", v["J_V_d"]);
	EXPECT_EQ("1", v["J_V_t"]);
	EXPECT_EQ("0", v["J_V_f"]);
	EXPECT_EQ("", v["J_V_z"]);
	EXPECT_EQ("null", v["JT_J_V_z"]);
	EXPECT_EQ("J_T1", v["J_V_o"]);
	EXPECT_EQ("J_A2", v["J_V_l"]);
	EXPECT_EQ("i d t f z o l", v["JK_J_V"]);
	EXPECT_EQ("2", v["JSON_SEQ"]);
	// The evaluator skips the first line, so it needs its own check.
	EXPECT_EQ(0u, commands.rfind("json_init\n", 0));
}

// The preset content proves that a refusal leaves the output string alone. White space after the
// object is accepted, a second value is not.
TEST(jshn_read, refuses_text_that_is_not_one_object)
{
	for (const char *bad : {"", " ", "[1]", "\"s\"", "12", "null", "{", "{\"a\":}", "{} x", "{}{}"}) {
		std::string commands = "untouched";
		EXPECT_EQ(-EINVAL, jshn_read(bad, "", commands)) << bad;
		EXPECT_EQ("untouched", commands);
	}
	std::string commands;
	EXPECT_EQ(0, jshn_read(" {\"a\":1}\n\n", "", commands));
}

TEST(jshn_write, distrusts_handles_found_in_the_environment)
{
	// The self member points back to its own table J_T1 and must end as null instead of recursing.
	// "J_T1; rm" is no well-formed handle and gives null too. The name missing has no variables
	// and is left out, and ok, though listed twice, is written once.
	std::map<std::string, std::string> vars = {
	        {"JK_J_V", "loop wrong missing ok ok"},
	        {"JT_J_V_loop", "object"},
	        {"J_V_loop", "J_T1"},
	        {"JK_J_T1", "self"},
	        {"JT_J_T1_self", "object"},
	        {"J_T1_self", "J_T1"},
	        {"JT_J_V_wrong", "array"},
	        {"J_V_wrong", "J_T1; rm"},
	        {"JT_J_V_ok", "int"},
	        {"J_V_ok", "7"},
	};
	std::string out;
	ASSERT_EQ(0, jshn_write(
	                     "",
	                     [&](const std::string &n) {
		                     auto it = vars.find(n);
		                     return it == vars.end() ? nullptr : it->second.c_str();
	                     },
	                     {}, out));
	EXPECT_EQ(R"~({ "loop": { "self": null }, "wrong": null, "ok": 7 })~", out);
}
