// JSON <-> blobmsg: every JSON type survives the round trip, and bad
// input is refused rather than half converted.
#include "blobmsg_json.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Converts JSON text to a blob and back and compares the texts, or looks at the blob or
// json_object in between. The converted fixture parses in its constructor and keeps the outcome in
// ok, which has to be checked before the blob is relied on. Its text method prints the root,
// compact by default and indented from level 0 upwards.
struct converted {
	blob_buf b = {};
	bool ok;
	explicit converted(const char *json)
	{
		blobmsg_buf_init(&b);
		ok = blobmsg_add_json_from_string(&b, json);
	}
	~converted()
	{
		blob_buf_free(&b);
	}
	std::string text(int indent = -1)
	{
		char *s = blobmsg_format_json_indent(b.head, true, indent);
		std::string out = s ? s : "<null>";
		free(s);
		return out;
	}
};

TEST(blobmsg_json, round_trip_keeps_every_type)
{
	// The documents are spelt exactly as the formatter prints them, because the comparison is by
	// text: no spaces, 2.0 kept apart from 2, and members in their order.
	static const char *const docs[] = {
	        R"({})",
	        R"({"s":"text","i":42,"neg":-7,"big":8589934592,"min":-9223372036854775808,"d":1.5,"whole":2.0,)"
	        R"("tiny":1e-300,"t":true,"f":false,"n":null})",
	        R"({"nested":{"list":[1,"two",[3.25],{"x":null}],"empty":{},"none":[]}})",
	        R"({"esc":"quote\" back\\ nl\n tab\t ctl\u0001 nul\u0000 end","utf8":"grüße"})",
	        R"({"":"empty key","other":{"":[]}})",
	};
	for (const char *doc : docs) {
		converted c(doc);
		ASSERT_TRUE(c.ok) << doc;
		EXPECT_EQ(doc, c.text());
	}
}

TEST(blobmsg_json, types_on_the_blob_side)
{
	// 4294967296 is 2^32, too big for 32 bits, so it becomes an INT64 while 1 stays an INT32.
	converted c(R"({"b":true,"i":1,"l":4294967296,"d":0.5,"s":"x","n":null,"a":[],"o":{}})");
	ASSERT_TRUE(c.ok);
	const int expect[] = {BLOBMSG_TYPE_INT8,   BLOBMSG_TYPE_INT32,  BLOBMSG_TYPE_INT64, BLOBMSG_TYPE_DOUBLE,
	                      BLOBMSG_TYPE_STRING, BLOBMSG_TYPE_UNSPEC, BLOBMSG_TYPE_ARRAY, BLOBMSG_TYPE_TABLE};
	blob_attr *pos;
	size_t rem;
	int i = 0;
	blobmsg_for_each_attr(pos, c.b.head, rem)
	{
		// Guards the index into expect; the count after the loop catches a member too few.
		ASSERT_LT(i, 8);
		EXPECT_EQ(expect[i], blobmsg_type(pos)) << blobmsg_name(pos);
		i++;
	}
	EXPECT_EQ(8, i);
}

TEST(blobmsg_json, refuses_what_is_not_one_object)
{
	static const char *const bad[] = {"", "[1,2]", "\"text\"", "42", "{\"a\":", "{} trailing", "{\"a\":1}}"};
	for (const char *doc : bad) {
		converted c(doc);
		EXPECT_FALSE(c.ok) << doc;
	}
	// White space around the object is accepted, unlike other text behind it.
	converted spaced("  {\"a\":1}\n");
	EXPECT_TRUE(spaced.ok);
}

TEST(blobmsg_json, int16_and_values_that_json_lacks)
{
	blob_buf b = {};
	blobmsg_buf_init(&b);
	blobmsg_add_u16(&b, "s", (uint16_t)-2);
	blobmsg_add_double(&b, "nan", NAN);
	blobmsg_add_double(&b, "inf", INFINITY);
	char *s = blobmsg_format_json(b.head, true);
	// The 16 bits 0xfffe print as -2 because integers are read as signed. JSON has no NaN or
	// infinity, so both become null.
	EXPECT_STREQ(R"({"s":-2,"nan":null,"inf":null})", s);
	free(s);
	blob_buf_free(&b);
}

TEST(blobmsg_json, indented_form)
{
	converted c(R"({"a":1,"l":[true,{}],"e":[]})");
	ASSERT_TRUE(c.ok);
	// Each level adds one tab, and empty containers stay on one line with a space inside.
	EXPECT_EQ("{\n\t\"a\": 1,\n\t\"l\": [\n\t\ttrue,\n\t\t{ }\n\t],\n\t\"e\": [ ]\n}", c.text(0));
}

TEST(blobmsg_json, single_value_and_malformed_input)
{
	converted c(R"({"list":[1,2]})");
	blob_attr *list = (blob_attr *)blobmsg_data(c.b.head);
	// With false the attribute is printed as a single value, without its name.
	char *s = blobmsg_format_json(list, false);
	EXPECT_STREQ("[1,2]", s);
	free(s);

	blob_buf b = {};
	blobmsg_buf_init(&b);
	blobmsg_add_string(&b, "s", "x");
	blob_attr *str = (blob_attr *)blobmsg_data(b.head);
	EXPECT_EQ(nullptr, blobmsg_format_json(str, true)); // not a container
	((uint8_t *)blobmsg_data(str))[1] = 'y';            // drop the NUL
	// One bad string deep inside makes the whole call fail; no partial text comes back.
	EXPECT_EQ(nullptr, blobmsg_format_json(b.head, true));
	blob_buf_free(&b);
}

TEST(blobmsg_json, tree_conversion_matches)
{
	converted c(R"({"a":[1,2.5,"x",null,false],"o":{"k":-1}})");
	bool ok = false;
	// json-c represents a JSON null as a null pointer, so success is reported apart from the
	// result.
	json_object *obj = blobmsg_to_json(c.b.head, true, &ok);
	ASSERT_TRUE(ok);
	// The text belongs to obj and goes away with it, so it is compared before the put.
	EXPECT_STREQ(R"({"a":[1,2.5,"x",null,false],"o":{"k":-1}})",
	             json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PLAIN));
	json_object_put(obj);
}

TEST(blobmsg_json, deep_nesting_is_refused_not_overflowed)
{
	std::string deep;
	for (int i = 0; i < 200; i++)
		deep += "{\"a\":";
	deep += "1";
	for (int i = 0; i < 200; i++)
		deep += "}";
	converted c(deep.c_str());
	EXPECT_FALSE(c.ok);

	blob_buf b = {};
	blobmsg_buf_init(&b);
	// The builder accepts 300 levels, which gives the formatter a blob that the JSON parser would
	// have refused; the formatter needs its own limit.
	void *cookies[300];
	for (int i = 0; i < 300; i++)
		cookies[i] = blobmsg_open_array(&b, nullptr);
	// Innermost first, so that each outer length takes in the finished inner arrays.
	for (int i = 299; i >= 0; i--)
		blobmsg_close_array(&b, cookies[i]);
	EXPECT_EQ(nullptr, blobmsg_format_json(b.head, true));
	blob_buf_free(&b);
}

} // namespace
