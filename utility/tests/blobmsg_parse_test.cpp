// Policy parsing: which attribute lands in which slot, and what malformed
// input does to the result.
#include "blobmsg.h"
#include "raw_blob.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{

// Runs policies over built and hand-made members and checks which slots of tb get filled. Two
// outcomes are kept apart: a member of the wrong type is passed over and the parse still returns
// 0, while a malformed one ends it with -1. Callers therefore have to look at both the return
// value and the slots. buf_holder owns the built buffers; the malformed bytes come from the raw
// helpers, as the builder would not write them.
struct buf_holder {
	blob_buf b = {};
	buf_holder()
	{
		blobmsg_buf_init(&b);
	}
	~buf_holder()
	{
		blob_buf_free(&b);
	}
	// Looked up from b.head at each call, because adding members may move the buffer.
	void *data()
	{
		return blobmsg_data(b.head);
	}
	unsigned int len()
	{
		return (unsigned int)blobmsg_data_len(b.head);
	}
};

TEST(blobmsg_parse, first_accepted_occurrence_wins)
{
	buf_holder h;
	blobmsg_add_string(&h.b, "name", "first");
	blobmsg_add_string(&h.b, "name", "second");
	blobmsg_add_u32(&h.b, "count", 7);
	blobmsg_add_string(&h.b, "count", "not a number");
	blobmsg_add_u32(&h.b, "count", 9);

	const blobmsg_policy policy[] = {{"name", BLOBMSG_TYPE_STRING}, {"count", BLOBMSG_TYPE_INT32}};
	blob_attr *tb[2];
	ASSERT_EQ(0, blobmsg_parse(policy, 2, tb, h.data(), h.len()));
	EXPECT_STREQ("first", blobmsg_get_string(tb[0]));
	// The string and the 9 come after an accepted 7, so neither touches the slot.
	EXPECT_EQ(7u, blobmsg_get_u32(tb[1]));
}

TEST(blobmsg_parse, wrong_type_is_skipped_for_a_later_match)
{
	buf_holder h;
	blobmsg_add_string(&h.b, "count", "text");
	blobmsg_add_u32(&h.b, "count", 5);
	const blobmsg_policy policy[] = {{"count", BLOBMSG_TYPE_INT32}};
	blob_attr *tb[1];
	// The mismatch is no error; it just leaves the slot open for the second "count".
	ASSERT_EQ(0, blobmsg_parse(policy, 1, tb, h.data(), h.len()));
	EXPECT_EQ(5u, blobmsg_get_u32(tb[0]));
}

struct accept_case {
	int policy_type;
	int attr_type;
	bool accepted;
};

TEST(blobmsg_parse, policy_types_accept)
{
	// UNSPEC takes any type, and CAST_INT64 any integer width but no double. The plain types want
	// an exact match: INT32 refuses INT64. BOOL takes INT8, the type booleans are stored as.
	static const accept_case cases[] = {
	        {BLOBMSG_TYPE_UNSPEC, BLOBMSG_TYPE_STRING, true}, {BLOBMSG_TYPE_UNSPEC, BLOBMSG_TYPE_TABLE, true},
	        {BLOBMSG_TYPE_UNSPEC, BLOBMSG_TYPE_INT8, true},   {BLOBMSG_CAST_INT64, BLOBMSG_TYPE_INT8, true},
	        {BLOBMSG_CAST_INT64, BLOBMSG_TYPE_INT16, true},   {BLOBMSG_CAST_INT64, BLOBMSG_TYPE_INT32, true},
	        {BLOBMSG_CAST_INT64, BLOBMSG_TYPE_INT64, true},   {BLOBMSG_CAST_INT64, BLOBMSG_TYPE_STRING, false},
	        {BLOBMSG_CAST_INT64, BLOBMSG_TYPE_DOUBLE, false}, {BLOBMSG_TYPE_INT32, BLOBMSG_TYPE_INT64, false},
	        {BLOBMSG_TYPE_BOOL, BLOBMSG_TYPE_INT8, true},     {BLOBMSG_TYPE_ARRAY, BLOBMSG_TYPE_TABLE, false},
	};
	// Pins the number, so a change to the enum that shifts it fails here.
	EXPECT_EQ(9, (int)BLOBMSG_CAST_INT64);
	for (auto &c : cases) {
		// A fresh buffer for each case, or the first "x" would win over those added later.
		buf_holder h;
		// There is no default: a new attribute type in the table needs its own case here, or the
		// buffer stays empty and the case looks like a refusal.
		switch (c.attr_type) {
		case BLOBMSG_TYPE_STRING:
			blobmsg_add_string(&h.b, "x", "v");
			break;
		case BLOBMSG_TYPE_TABLE:
			// Opening returns the cookie that closing needs, so this adds an empty table.
			blobmsg_close_table(&h.b, blobmsg_open_table(&h.b, "x"));
			break;
		case BLOBMSG_TYPE_INT8:
			blobmsg_add_u8(&h.b, "x", 1);
			break;
		case BLOBMSG_TYPE_INT16:
			blobmsg_add_u16(&h.b, "x", 1);
			break;
		case BLOBMSG_TYPE_INT32:
			blobmsg_add_u32(&h.b, "x", 1);
			break;
		case BLOBMSG_TYPE_INT64:
			blobmsg_add_u64(&h.b, "x", 1);
			break;
		case BLOBMSG_TYPE_DOUBLE:
			blobmsg_add_double(&h.b, "x", 1.5);
			break;
		}
		const blobmsg_policy policy[] = {{"x", (enum blobmsg_type)c.policy_type}};
		blob_attr *tb[1];
		// Refused types return 0 as well; the slot alone tells the difference.
		ASSERT_EQ(0, blobmsg_parse(policy, 1, tb, h.data(), h.len()));
		EXPECT_EQ(c.accepted, tb[0] != nullptr) << "policy " << c.policy_type << " attr " << c.attr_type;
	}
}

TEST(blobmsg_parse, cast_int64_reads_every_integer_width)
{
	buf_holder h;
	blobmsg_add_u16(&h.b, "a", (uint16_t)-3);
	blobmsg_add_u64(&h.b, "b", 1ull << 40);
	const blobmsg_policy policy[] = {{"a", BLOBMSG_CAST_INT64}, {"b", BLOBMSG_CAST_INT64}};
	blob_attr *tb[2];
	ASSERT_EQ(0, blobmsg_parse(policy, 2, tb, h.data(), h.len()));
	// Stored as 0xfffd, which is 65533 unsigned; the cast has to extend the sign to give -3.
	EXPECT_EQ(-3, blobmsg_cast_s64(tb[0]));
	EXPECT_EQ(1ll << 40, blobmsg_cast_s64(tb[1]));
}

TEST(blobmsg_parse, no_data_is_einval_and_clears_the_table)
{
	const blobmsg_policy policy[] = {{"x", BLOBMSG_TYPE_STRING}};
	// A non-null filler, so that the null below proves the parser cleared the slot.
	blob_attr *tb[1] = {(blob_attr *)0x1};
	EXPECT_EQ(-EINVAL, blobmsg_parse(policy, 1, tb, nullptr, 0));
	EXPECT_EQ(nullptr, tb[0]);
}

TEST(blobmsg_parse, empty_table_is_fine)
{
	buf_holder h;
	const blobmsg_policy policy[] = {{"x", BLOBMSG_TYPE_STRING}};
	blob_attr *tb[1];
	// Zero length with a real pointer is a valid empty table, unlike the null pointer above.
	EXPECT_EQ(0, blobmsg_parse(policy, 1, tb, h.data(), h.len()));
	EXPECT_EQ(nullptr, tb[0]);
}

TEST(blobmsg_parse, malformed_member_stops_with_earlier_entries_kept)
{
	// "a" is fine, "b" claims a 3-byte int32, "c" after it is never reached.
	auto bytes = raw::cat({raw::attr(BLOBMSG_TYPE_INT32, "a", raw::u32(1)),
	                       raw::attr(BLOBMSG_TYPE_INT32, "b", {0, 0, 1}),
	                       raw::attr(BLOBMSG_TYPE_INT32, "c", raw::u32(3))});
	const blobmsg_policy policy[] = {
	        {"a", BLOBMSG_TYPE_INT32}, {"b", BLOBMSG_TYPE_INT32}, {"c", BLOBMSG_TYPE_INT32}};
	blob_attr *tb[3];
	// Failure does not undo earlier slots: "a" stays usable. tb was not initialised, so the nulls
	// for "b" and "c" show that the table is cleared before the walk.
	EXPECT_EQ(-1, blobmsg_parse(policy, 3, tb, bytes.data(), (unsigned int)bytes.size()));
	ASSERT_NE(nullptr, tb[0]);
	EXPECT_EQ(1u, blobmsg_get_u32(tb[0]));
	EXPECT_EQ(nullptr, tb[1]);
	EXPECT_EQ(nullptr, tb[2]);
}

struct malformed_case {
	const char *what;
	std::vector<uint8_t> bytes;
};

TEST(blobmsg_parse, malformed_members_give_minus_one)
{
	auto ok = raw::attr(BLOBMSG_TYPE_STRING, "s", raw::str("v"));
	std::vector<uint8_t> unterminated = raw::attr(BLOBMSG_TYPE_STRING, "s", {'a', 'b', 'c', 'd'});
	std::vector<uint8_t> not_extended = ok;
	// The top bit of the first byte marks an attribute that carries a name; without it this is a
	// plain blob attribute.
	not_extended[0] &= 0x7f;
	std::vector<uint8_t> long_name = ok;
	// Bytes 4 and 5 hold the big-endian name length, so this sets its low byte.
	long_name[5] = 40; // name length beyond the attribute
	std::vector<uint8_t> truncated = ok;
	// The length field still says 10 (4 header, 4 name, 2 text), more than the bytes that remain.
	truncated.resize(truncated.size() - 4);
	const malformed_case cases[] = {
	        {"string without NUL", unterminated},
	        {"plain blob attribute", not_extended},
	        {"name past the end", long_name},
	        {"length beyond the data", truncated},
	        {"length below the header", raw::cat({raw::u32(0x80000002u), raw::u32(0)})},
	        {"unknown type", raw::attr(12, "s", raw::u32(1))},
	        {"int8 of two bytes", raw::attr(BLOBMSG_TYPE_INT8, "b", {1, 0})},
	        {"table with broken member",
	         raw::attr(BLOBMSG_TYPE_TABLE, "t", raw::attr(BLOBMSG_TYPE_INT16, "x", raw::u32(1)))},
	        {"array with a truncated member", raw::attr(BLOBMSG_TYPE_ARRAY, "t", raw::u32(0x85000010u))},
	};
	// UNSPEC rules out a type mismatch as the cause. Members named "b" and "t" are not in the
	// policy and still give -1, so checking covers members nobody asked for, and the contents of
	// containers too.
	const blobmsg_policy policy[] = {{"s", BLOBMSG_TYPE_UNSPEC}};
	for (auto &c : cases) {
		blob_attr *tb[1];
		EXPECT_EQ(-1, blobmsg_parse(policy, 1, tb, (void *)c.bytes.data(), (unsigned int)c.bytes.size()))
		        << c.what;
	}
}

TEST(blobmsg_parse, array_positions)
{
	buf_holder h;
	void *arr = blobmsg_open_array(&h.b, "list");
	blobmsg_add_string(&h.b, nullptr, "zero");
	blobmsg_add_u32(&h.b, nullptr, 1);
	blobmsg_add_string(&h.b, nullptr, "two");
	blobmsg_close_array(&h.b, arr);
	blob_attr *list = (blob_attr *)h.data();
	const blobmsg_policy policy[] = {
	        {nullptr, BLOBMSG_TYPE_STRING}, {nullptr, BLOBMSG_TYPE_STRING}, {nullptr, BLOBMSG_TYPE_STRING}};
	blob_attr *tb[3];
	// Array members have no names, so the policy entries are matched by position.
	ASSERT_EQ(0, blobmsg_parse_array(policy, 3, tb, blobmsg_data(list), (unsigned int)blobmsg_data_len(list)));
	EXPECT_STREQ("zero", blobmsg_get_string(tb[0]));
	// The integer at position 1 fails the STRING policy but still uses up its place; "two" lands
	// in slot 2 and does not move up.
	EXPECT_EQ(nullptr, tb[1]);
	EXPECT_STREQ("two", blobmsg_get_string(tb[2]));
	EXPECT_EQ(3, blobmsg_check_array(list, BLOBMSG_TYPE_UNSPEC));
	// A single member of another type fails the whole array, where UNSPEC above gave the count.
	EXPECT_EQ(-1, blobmsg_check_array(list, BLOBMSG_TYPE_STRING));
}

} // namespace
