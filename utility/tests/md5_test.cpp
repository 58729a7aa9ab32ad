// MD5 against the RFC 1321 test suite, in memory and over files.
#include "md5.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{

// Reads exactly 16 bytes at d. The high half of each byte comes first, so 0xd4 gives "d4", in
// lower case like the expected strings.
std::string hex(const uint8_t *d)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (int i = 0; i < 16; i++) {
		out += digits[d[i] >> 4];
		out += digits[d[i] & 15];
	}
	return out;
}

struct vector_case {
	std::string text;
	const char *digest;
};

const vector_case vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(md5, rfc1321_vectors_in_memory_in_pieces)
{
	for (auto &v : vectors) {
		// The first piece size exceeds the text, so the whole text goes in with one call. With 7,
		// the 80-byte text takes eleven full pieces and one of 3, and the tenth piece covers bytes
		// 63 to 69, across MD5's 64-byte block border. The empty text makes no md5_hash call at
		// all, so md5_end directly follows md5_begin.
		for (size_t piece : {v.text.size() + 1, (size_t)1, (size_t)7}) {
			md5_ctx ctx;
			md5_begin(&ctx);
			for (size_t i = 0; i < v.text.size(); i += piece)
				md5_hash(v.text.data() + i, std::min(piece, v.text.size() - i), &ctx);
			uint8_t d[16];
			md5_end(d, &ctx);
			EXPECT_EQ(v.digest, hex(d)) << v.text << " in pieces of " << piece;
		}
	}
}

// Owns a file for the length of a test. mkstemp writes the final name over the X's, so path has to
// be a writable array.
struct temp_file {
	char path[64] = "/tmp/md5_test_XXXXXX";
	explicit temp_file(const std::string &content)
	{
		int fd = mkstemp(path);
		EXPECT_EQ((ssize_t)content.size(), write(fd, content.data(), content.size()));
		close(fd);
	}
	~temp_file()
	{
		unlink(path);
	}
};

TEST(md5sum, files_return_their_size)
{
	// 1000 bytes: several 256-byte reads and a short one.
	std::string big;
	for (int i = 0; i < 100; i++)
		big += "0123456789";
	md5_ctx ctx;
	md5_begin(&ctx);
	md5_hash(big.data(), big.size(), &ctx);
	uint8_t expect[16];
	md5_end(expect, &ctx);

	// The in-memory digest is the reference here, which ties md5sum to md5_hash.
	temp_file f(big);
	uint8_t d[16];
	EXPECT_EQ(1000, md5sum(f.path, d));
	EXPECT_EQ(hex(expect), hex(d));

	// An empty file succeeds with 0, which must stay distinct from the -1 of a failure.
	temp_file empty("");
	EXPECT_EQ(0, md5sum(empty.path, d));
	EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hex(d));
}

TEST(md5sum, unreadable_is_minus_one)
{
	uint8_t d[16];
	EXPECT_EQ(-1, md5sum("/nonexistent/file", d));
	EXPECT_EQ(-1, md5sum("/tmp", d)); // a directory opens but does not read
}

} // namespace
