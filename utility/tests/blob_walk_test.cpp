// The walkers hand out only attributes that lie wholly inside the bytes
// left, and stop at the first one that does not.
#include "blobmsg.h"
#include "raw_blob.h"

#include <gtest/gtest.h>

namespace
{

// Feeds hand-built and builder-made blobs to the member walk, the two table parsers and the value
// checks, and compares counts, names and return codes. Malformed input is assembled byte by byte
// with the raw helpers, while the nested case goes through the blob_buf builder. Most tests run a
// table of cases, and each failure names its case. This helper walks a byte vector as a bare
// member list and can pass back how many bytes the walk left over.
int count_members(const std::vector<uint8_t> &bytes, size_t *left = nullptr)
{
	blob_attr *pos;
	size_t rem;
	int n = 0;
	__blobmsg_for_each_attr(pos, bytes.data(), bytes.size(), rem) n++;
	if (left)
		*left = rem;
	return n;
}

struct walk_case {
	const char *what;
	std::vector<uint8_t> bytes;
	int members;
};

TEST(blob_walk, stops_at_the_first_bad_length)
{
	auto a = raw::attr(BLOBMSG_TYPE_INT32, "a", raw::u32(1));
	auto b = raw::attr(BLOBMSG_TYPE_INT32, "b", raw::u32(2));
	// The sound form of this attribute is 12 bytes: header 4, padded name 4, value 4. Only the
	// length field is overridden, to 200, so the walk must notice that the claim exceeds the bytes
	// left.
	auto past_end = raw::attr(BLOBMSG_TYPE_INT32, "c", raw::u32(3), 200);
	// The low 24 bits hold the length, here 3, which is less than the 4-byte header itself. A walk
	// that trusted it could not step forward properly.
	auto too_short = raw::cat({raw::u32(0x85000003u)});
	auto zero = raw::cat({raw::u32(0)});
	const walk_case cases[] = {
	        {"empty", {}, 0},
	        {"two good ones", raw::cat({a, b}), 2},
	        {"length past the end", raw::cat({a, past_end, b}), 1},
	        {"length below the header", raw::cat({a, too_short, b}), 1},
	        {"zero length", raw::cat({zero, a}), 0},
	        {"three trailing bytes", raw::cat({a, {1, 2, 3}}), 1},
	        {"truncated last member", raw::cat({a, std::vector<uint8_t>(b.begin(), b.end() - 1)}), 1},
	};
	for (auto &c : cases)
		EXPECT_EQ(c.members, count_members(c.bytes)) << c.what;
}

TEST(blob_walk, unpadded_last_member_ends_the_walk_cleanly)
{
	auto s = raw::attr(BLOBMSG_TYPE_STRING, "s", raw::str("ab")); // raw length 4+4+3 = 11
	s.resize(11);
	// Starts at a value the walk cannot leave behind, so the check for 0 proves it was written.
	// Padded, the member would take 12 of the 11 bytes; an unsigned remainder must end at 0, not
	// wrap round.
	size_t left = 99;
	EXPECT_EQ(1, count_members(s, &left));
	EXPECT_EQ(0u, left);
}

TEST(blob_walk, nested_members_and_null_container)
{
	blob_buf b = {};
	blobmsg_buf_init(&b);
	void *t = blobmsg_open_table(&b, "t");
	blobmsg_add_u8(&b, "x", 1);
	void *a = blobmsg_open_array(&b, "inner");
	blobmsg_add_string(&b, nullptr, "s");
	blobmsg_close_array(&b, a);
	blobmsg_close_table(&b, t);
	blobmsg_add_u8(&b, "after", 0);

	std::vector<std::string> names;
	blob_attr *pos, *inner;
	// The nested walk needs its own remainder, or it would overwrite the outer walk's count.
	size_t rem, rem2;
	blobmsg_for_each_attr(pos, b.head, rem)
	{
		names.push_back(blobmsg_name(pos));
		// Only tables are descended into, so the array shows up as t.inner and its unnamed string
		// is not listed.
		if (blobmsg_type(pos) == BLOBMSG_TYPE_TABLE)
			blobmsg_for_each_attr(inner, pos, rem2)
			        names.push_back(std::string("t.") + blobmsg_name(inner));
	}
	EXPECT_EQ((std::vector<std::string>{"t", "t.x", "t.inner", "after"}), names);
	EXPECT_TRUE(blobmsg_check_container(b.head, true));

	int n = 0;
	blob_attr *none = nullptr;
	blobmsg_for_each_attr(pos, none, rem) n++;
	EXPECT_EQ(0, n);
	blob_buf_free(&b);
}

TEST(blob_walk, accessors_stay_inside_a_malformed_attribute)
{
	// Name length field says 500 in an attribute of 12 bytes.
	std::vector<uint8_t> bytes = raw::cat({raw::u32(0x8300000cu), {0x01, 0xf4, 'a', 0}, raw::u32(0)});
	blob_attr *attr = (blob_attr *)bytes.data();
	EXPECT_STREQ("", blobmsg_name(attr));
	EXPECT_EQ(0u, blobmsg_data_len(attr));
	EXPECT_FALSE(blobmsg_check_attr(attr, false));
}

} // namespace

namespace
{

// A plain (unnamed) attribute of id with its value, padded.
std::vector<uint8_t> plain(int id, const std::vector<uint8_t> &value, uint32_t raw_len = 0)
{
	std::vector<uint8_t> out;
	// The id sits in the top byte and the unpadded length below it: id 2 with "ab" and its NUL
	// gives 0x02000007 in 8 bytes.
	raw::put32(out, ((uint32_t)id << 24) | (raw_len ? raw_len : (uint32_t)(4 + value.size())));
	raw::append(out, value);
	raw::pad4(out);
	return out;
}

// Indexed by attribute id, so id 9 in the cases below falls outside the table and both parsers
// pass over it.
const blob_attr_info frame_info[3] = {
        {BLOB_ATTR_UNSPEC, 0, 0, nullptr},
        {BLOB_ATTR_INT32, 0, 0, nullptr},
        {BLOB_ATTR_STRING, 0, 0, nullptr},
};

struct strict_case {
	const char *what;
	std::vector<uint8_t> bytes;
	int lenient, strict;
};

TEST(blob_parse_strict, refuses_what_the_lenient_parse_passes_over)
{
	const strict_case cases[] = {
	        {"well-formed", raw::cat({plain(1, raw::u32(7)), plain(2, raw::str("ab"))}), 2, 2},
	        {"short integer", raw::cat({plain(1, {1, 2}), plain(2, raw::str("ab"))}), 1, -EINVAL},
	        {"string without its NUL", plain(2, {'a', 'b'}), 0, -EINVAL},
	        {"NUL inside a string, not at its end", plain(2, {'a', 0, 'b'}), 0, -EINVAL},
	        {"length past the data", raw::cat({plain(1, raw::u32(7)), plain(2, raw::str("ab"), 64)}), 1, -EINVAL},
	        {"bad duplicate after a good first", raw::cat({plain(1, raw::u32(7)), plain(1, {1})}), 1, 1},
	        {"unknown id of any shape", raw::cat({plain(9, {1}), plain(1, raw::u32(7))}), 1, 1},
	};
	for (auto &c : cases) {
		blob_attr *tb[3];
		EXPECT_EQ(c.lenient, blob_parse_untrusted(c.bytes.data(), c.bytes.size(), tb, frame_info, 3)) << c.what;
		EXPECT_EQ(c.strict, blob_parse_strict(c.bytes.data(), c.bytes.size(), tb, frame_info, 3)) << c.what;
	}
}

TEST(blob_value_fits, one_size_table_for_blob_and_blobmsg)
{
	struct fit_case {
		int blob_type, blobmsg_type;
		std::vector<uint8_t> value;
		bool fits;
	};
	// For strings only the last byte decides: an inner NUL is accepted if another ends the value,
	// and an empty value has no last byte to be one.
	const fit_case cases[] = {
	        {BLOB_ATTR_INT8, BLOBMSG_TYPE_INT8, {1}, true},
	        {BLOB_ATTR_INT8, BLOBMSG_TYPE_INT8, {1, 2}, false},
	        {BLOB_ATTR_INT16, BLOBMSG_TYPE_INT16, {1, 2}, true},
	        {BLOB_ATTR_INT32, BLOBMSG_TYPE_INT32, {1, 2, 3}, false},
	        {BLOB_ATTR_INT64, BLOBMSG_TYPE_INT64, {1, 2, 3, 4, 5, 6, 7, 8}, true},
	        {BLOB_ATTR_DOUBLE, BLOBMSG_TYPE_DOUBLE, {1, 2, 3, 4}, false},
	        {BLOB_ATTR_STRING, BLOBMSG_TYPE_STRING, {'a', 0}, true},
	        {BLOB_ATTR_STRING, BLOBMSG_TYPE_STRING, {'a', 0, 'b', 0}, true},
	        {BLOB_ATTR_STRING, BLOBMSG_TYPE_STRING, {0, 'b'}, false},
	        {BLOB_ATTR_STRING, BLOBMSG_TYPE_STRING, {}, false},
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.fits, blob_check_type(c.value.data(), (unsigned)c.value.size(), c.blob_type))
		        << c.blob_type;
		// The padding is zero bytes outside the length field. For {0, 'b'} a NUL follows directly,
		// so the check must stop at the stated length to refuse it.
		auto bytes = raw::attr(c.blobmsg_type, "v", c.value);
		EXPECT_EQ(c.fits, blobmsg_check_attr((blob_attr *)bytes.data(), true)) << c.blobmsg_type;
	}
}

} // namespace
