// Base64 edge cases: padding, white space, trailing text, exact buffer
// sizes and decoding in place.
#include "base64.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

std::string encode(const std::string &in)
{
	char out[256];
	int n = b64_encode(in.data(), in.size(), out, sizeof(out));
	EXPECT_GE(n, 0);
	return std::string(out, n < 0 ? 0 : (size_t)n);
}

struct vector_case {
	const char *plain, *text;
};

const vector_case rfc_vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
};

TEST(base64, rfc4648_vectors_both_ways)
{
	for (auto &c : rfc_vectors) {
		EXPECT_EQ(c.text, encode(c.plain));
		char out[16];
		int n = b64_decode(c.text, out, sizeof(out));
		ASSERT_EQ((int)strlen(c.plain), n) << c.text;
		EXPECT_EQ(std::string(c.plain), std::string(out, (size_t)n));
		EXPECT_EQ(0, out[n]); // NUL behind the bytes
	}
}

TEST(base64, encode_needs_room_for_the_nul)
{
	char out[9];
	EXPECT_EQ(8, b64_encode("foobar", 6, out, 9));
	EXPECT_STREQ("Zm9vYmFy", out);
	EXPECT_EQ(-1, b64_encode("foobar", 6, out, 8));
	EXPECT_EQ(0, b64_encode("", 0, out, 1));
	EXPECT_EQ(-1, b64_encode("", 0, out, 0));
}

struct decode_case {
	const char *text;
	int result;
	const char *bytes;
};

TEST(base64, decode_rules)
{
	static const decode_case cases[] = {
	        {" Zm9v\nYmFy\t", 6, "foobar"}, // white space anywhere
	        {"Zm 9v Yg = =", 4, "foob"},    // even inside the padding
	        {"Zm9vYg==\n  ", 4, "foob"},    // white space after the padding
	        {"Zm9vYg==x", -1, nullptr},     // anything else after the padding
	        {"Zm9vYg==Zm9v", -1, nullptr},  // no second text after padding
	        {"Zm9vYg", -1, nullptr},        // incomplete group
	        {"Zm9vY", -1, nullptr},
	        {"Zg=a", -1, nullptr}, // digit after padding in a group
	        {"Z===", -1, nullptr}, // padding too early
	        {"====", -1, nullptr},
	        {"Zm9v!", -1, nullptr}, // not in the alphabet
	        {"Zm-v", -1, nullptr},  // URL-safe alphabet is not this one
	        {"   ", 0, ""},
	};
	for (auto &c : cases) {
		char out[32];
		int n = b64_decode(c.text, out, sizeof(out));
		EXPECT_EQ(c.result, n) << c.text;
		if (c.bytes && n >= 0) {
			EXPECT_EQ(std::string(c.bytes), std::string(out, (size_t)n)) << c.text;
		}
	}
}

TEST(base64, decode_destination_sizes)
{
	char out[8];
	memset(out, 'X', sizeof(out));
	EXPECT_EQ(6, b64_decode("Zm9vYmFy", out, 6)); // exact fit: no NUL
	EXPECT_EQ('X', out[6]);
	EXPECT_EQ(-1, b64_decode("Zm9vYmFy", out, 5));
	EXPECT_EQ(6, b64_decode("Zm9vYmFy", out, 7));
	EXPECT_EQ(0, out[6]);
	EXPECT_EQ(0, b64_decode("", out, 0));
}

TEST(base64, decode_in_place)
{
	std::string bytes;
	for (int i = 0; i < 256; i++)
		bytes.push_back((char)i);
	char text[400];
	ASSERT_GT(b64_encode(bytes.data(), bytes.size(), text, sizeof(text)), 0);
	int n = b64_decode(text, text, sizeof(text));
	ASSERT_EQ(256, n);
	EXPECT_EQ(bytes, std::string(text, 256));
}

} // namespace
