// What the builder puts on the wire: big-endian headers and values,
// padding, nesting lengths, and string reservations.
#include "blobmsg.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Fills a blob_buf through the add, open and close calls, then reads the result back as raw bytes
// or through the parser, the checkers and blob_next. The built fixture initialises its buffer on
// construction and frees it on destruction, so attribute pointers taken from it must not outlive
// the test. Such pointers are taken after the last add, because growth may move the memory.
struct built {
	blob_buf b = {};
	built()
	{
		EXPECT_EQ(0, blobmsg_buf_init(&b));
	}
	~built()
	{
		blob_buf_free(&b);
	}
	std::vector<uint8_t> bytes() const
	{
		const uint8_t *p = (const uint8_t *)b.head;
		// The raw length counts the root's own 4-byte header, so the copy begins with that header
		// and takes in the last member's padding.
		return std::vector<uint8_t>(p, p + blob_raw_len(b.head));
	}
};

TEST(blob_build, wire_layout_is_big_endian)
{
	built t;
	ASSERT_EQ(0, blobmsg_add_u32(&t.b, "ab", 0x01020304));
	// root: id 2 (table), length 4 + 12
	// member: extended | id 5 | length 12; name header 00 02 'a' 'b' 00 + pad; value
	const std::vector<uint8_t> expect = {0x02, 0x00, 0x00, 0x14, 0x85, 0x00, 0x00, 0x10, 0x00, 0x02,
	                                     'a',  'b',  0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
	// Each length field counts its own header. 0x10 is 4 header bytes, 8 for the name (2 of
	// length, 2 letters, NUL, 3 of padding) and 4 for the value; 0x14 adds the root's 4.
	EXPECT_EQ(expect, t.bytes());
}

TEST(blob_build, values_read_back_with_their_types)
{
	built t;
	blobmsg_add_u8(&t.b, "bool", 1);
	blobmsg_add_u16(&t.b, "u16", 0xbeef);
	blobmsg_add_u64(&t.b, "u64", 0x0102030405060708ull);
	blobmsg_add_double(&t.b, "d", -2.5);
	blobmsg_add_string(&t.b, "s", "text");
	blobmsg_add_null(&t.b, "n");
	const blobmsg_policy policy[] = {{"bool", BLOBMSG_TYPE_BOOL}, {"u16", BLOBMSG_TYPE_INT16},
	                                 {"u64", BLOBMSG_TYPE_INT64}, {"d", BLOBMSG_TYPE_DOUBLE},
	                                 {"s", BLOBMSG_TYPE_STRING},  {"n", BLOBMSG_TYPE_UNSPEC}};
	blob_attr *tb[6];
	ASSERT_EQ(0, blobmsg_parse(policy, 6, tb, blobmsg_data(t.b.head), (unsigned)blobmsg_data_len(t.b.head)));
	EXPECT_TRUE(blobmsg_get_bool(tb[0]));
	EXPECT_EQ(0xbeef, blobmsg_get_u16(tb[1]));
	EXPECT_EQ(0x0102030405060708ull, blobmsg_get_u64(tb[2]));
	EXPECT_EQ(-2.5, blobmsg_get_double(tb[3]));
	EXPECT_STREQ("text", blobmsg_get_string(tb[4]));
	// Four letters plus the NUL, which counts as data.
	EXPECT_EQ(5u, blobmsg_data_len(tb[4]));
	// A null value is an attribute without data, so the filled slot is what tells it from a
	// missing member.
	ASSERT_NE(nullptr, tb[5]);
	EXPECT_EQ(0u, blobmsg_data_len(tb[5]));
}

TEST(blob_build, nested_containers_cover_their_members)
{
	built t;
	void *outer = blobmsg_open_table(&t.b, "outer");
	void *list = blobmsg_open_array(&t.b, "list");
	for (int i = 0; i < 100; i++)
		blobmsg_add_u32(&t.b, nullptr, (uint32_t)i);
	blobmsg_close_array(&t.b, list);
	blobmsg_add_string(&t.b, "tail", "x");
	blobmsg_close_table(&t.b, outer);
	blobmsg_add_u8(&t.b, "last", 0);

	EXPECT_TRUE(blobmsg_check_container(t.b.head, true));
	blob_attr *first = (blob_attr *)blobmsg_data(t.b.head);
	EXPECT_STREQ("outer", blobmsg_name(first));
	EXPECT_STREQ("last", blobmsg_name(blob_next(first)));
	blob_attr *inner = (blob_attr *)blobmsg_data(first);
	// The result is the member count, which shows that closing the array set a length covering all
	// 100 unnamed entries.
	EXPECT_EQ(100, blobmsg_check_array(inner, BLOBMSG_TYPE_INT32));
	// The root ends right behind the last member.
	blob_attr *last = blob_next(first);
	// The raw length of last is 4 + 8 + 1 = 13, but the root counts it padded to 16, hence
	// blob_pad_len on the right.
	EXPECT_EQ((char *)t.b.head + blob_raw_len(t.b.head), (char *)last + blob_pad_len(last));
}

TEST(blob_build, string_buffer_takes_text_up_to_its_nul)
{
	built t;
	char *room = (char *)blobmsg_alloc_string_buffer(&t.b, "s", 16);
	ASSERT_NE(nullptr, room);
	strcpy(room, "hello");
	blobmsg_add_string_buffer(&t.b);
	blobmsg_add_u8(&t.b, "after", 1);

	blob_attr *s = (blob_attr *)blobmsg_data(t.b.head);
	EXPECT_STREQ("hello", blobmsg_get_string(s));
	// The length comes from the text, 5 letters and the NUL, not from the 16 bytes reserved; the
	// next member therefore follows directly.
	EXPECT_EQ(6u, blobmsg_data_len(s));
	EXPECT_STREQ("after", blobmsg_name(blob_next(s)));
	EXPECT_TRUE(blobmsg_check_container(t.b.head, true));
}

TEST(blob_build, string_buffer_filled_to_the_brim_stays_terminated)
{
	built t;
	char *room = (char *)blobmsg_alloc_string_buffer(&t.b, "s", 4);
	ASSERT_NE(nullptr, room);
	// The text uses up the 4 bytes asked for, so the terminator has to come from the builder, in a
	// byte beyond them.
	memcpy(room, "abcd", 4); // no NUL written by the user
	blobmsg_add_string_buffer(&t.b);
	blob_attr *s = (blob_attr *)blobmsg_data(t.b.head);
	EXPECT_STREQ("abcd", blobmsg_get_string(s));
	EXPECT_TRUE(blobmsg_check_attr(s, true));
}

TEST(blob_build, string_buffer_can_widen)
{
	built t;
	char *room = (char *)blobmsg_alloc_string_buffer(&t.b, "s", 2);
	std::string big(10000, 'x');
	// Widening may move the buffer, so the earlier pointer must be replaced by the returned one.
	// The size asked for leaves out the NUL, yet the copy below writes 10001 bytes.
	room = (char *)blobmsg_realloc_string_buffer(&t.b, (unsigned)big.size());
	ASSERT_NE(nullptr, room);
	memcpy(room, big.c_str(), big.size() + 1);
	blobmsg_add_string_buffer(&t.b);
	EXPECT_EQ(big, blobmsg_get_string((blob_attr *)blobmsg_data(t.b.head)));
}

TEST(blob_build, printf_and_add_blob_copy)
{
	built t;
	// As with printf, the result is the text length without the NUL.
	EXPECT_EQ(7, blobmsg_printf(&t.b, "p", "%s-%d", "abc", 123));
	blob_attr *p = (blob_attr *)blobmsg_data(t.b.head);
	EXPECT_STREQ("abc-123", blobmsg_get_string(p));

	built copy;
	ASSERT_EQ(0, blobmsg_add_blob(&copy.b, p));
	blob_attr *q = (blob_attr *)blobmsg_data(copy.b.head);
	EXPECT_TRUE(blob_attr_equal(p, q));
}

TEST(blob_build, init_again_reuses_and_resets)
{
	built t;
	for (int i = 0; i < 1000; i++)
		blobmsg_add_u32(&t.b, "k", (uint32_t)i);
	// No free comes before this second init: it drops the 1000 members and starts an empty root.
	ASSERT_EQ(0, blobmsg_buf_init(&t.b));
	EXPECT_EQ(0u, blobmsg_data_len(t.b.head));
}

TEST(blob_build, growth_stops_at_the_length_field_limit)
{
	built t;
	std::string big(1 << 20, 'y');
	int failures = 0;
	// The header leaves three bytes for the length, just under 16 MiB. Each member takes a little
	// over 1 MiB, so at most 15 fit and 20 rounds are enough to meet the refusal.
	for (int i = 0; i < 20 && !failures; i++)
		failures += blobmsg_add_string(&t.b, "s", big.c_str()) != 0;
	EXPECT_EQ(1, failures);
	EXPECT_LE(blob_raw_len(t.b.head), (size_t)BLOB_ATTR_MAX_LEN);
	// The refused add must leave no half-written member behind.
	EXPECT_TRUE(blobmsg_check_container(t.b.head, true));
}

TEST(blob_build, plain_blob_parse_by_id)
{
	blob_buf b = {};
	ASSERT_EQ(0, blob_buf_init(&b, 0));
	blob_put_u32(&b, 1, 42);
	blob_put_string(&b, 2, "name");
	blob_put_u32(&b, 1, 43); // second of the same id is ignored
	blob_put_u8(&b, 7, 1);   // beyond max
	void *n = blob_nest_start(&b, 3);
	blob_put_u16(&b, 1, 9);
	blob_nest_end(&b, n);
	// The index is the attribute id, so slot 0 is an empty filler for ids that start at 1.
	const blob_attr_info info[4] = {{},
	                                {BLOB_ATTR_INT32, 0, 0, nullptr},
	                                {BLOB_ATTR_STRING, 0, 0, nullptr},
	                                {BLOB_ATTR_NESTED, 0, 0, nullptr}};
	blob_attr *tb[4];
	// Counts filled slots, not attributes: ids 1, 2 and 3, without the repeated 1 and the 7.
	EXPECT_EQ(3, blob_parse(b.head, tb, info, 4));
	EXPECT_EQ(42u, blob_get_u32(tb[1]));
	EXPECT_STREQ("name", blob_get_string(tb[2]));
	blob_attr *inner[2];
	// Without an info table no type is asked for; the id alone picks the slot.
	EXPECT_EQ(1, blob_parse(tb[3], inner, nullptr, 2));
	EXPECT_EQ(9, blob_get_u16(inner[1]));
	blob_buf_free(&b);
}

} // namespace
