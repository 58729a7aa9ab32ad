/*
 * Tables of paths pin down canonical_path and url_decode separately, and the last test chains them
 * in the order a request needs: decode, then resolve.
 */
#include <gtest/gtest.h>

#include "url_path.h"

struct canon_case {
	const char *in, *out;
};

// Only whole segments count as dots, so "..a" stays a name.
static const canon_case canon_cases[] = {
        {"/", "/"},           {"/index.html", "/index.html"},
        {"//a///b", "/a/b"},  {"/a/./b", "/a/b"},
        {"/a/b/..", "/a/"},   {"/a/b/../c", "/a/c"},
        {"/a/", "/a/"},       {"/a/.", "/a/"},
        {"/..a/b", "/..a/b"}, {"/a/..", "/"},
};

TEST(canonical_path, lexical_rules)
{
	for (auto &c : canon_cases) {
		std::string out;
		ASSERT_TRUE(canonical_path(c.in, out)) << c.in;
		EXPECT_EQ(c.out, out) << c.in;
	}
}

TEST(canonical_path, never_climbs_above_the_root)
{
	// In "/a/../../b" the first ".." removes a and the second finds nothing to remove.
	for (const char *in : {"/..", "/../etc/passwd", "/a/../../b", "/./..", "", "a/b"}) {
		std::string out;
		EXPECT_FALSE(canonical_path(in, out)) << in;
	}
}

TEST(url_decode, escapes)
{
	std::string out;
	ASSERT_TRUE(url_decode("/a%20b%2Fc%7e", out));
	EXPECT_EQ("/a b/c~", out);
	for (const char *bad : {"/a%", "/a%2", "/a%zz", "/a%00b", "/%g0"})
		EXPECT_FALSE(url_decode(bad, out)) << bad;
}

TEST(url_decode, escaped_dots_are_resolved_after_decoding)
{
	std::string decoded, out;
	// Decoding succeeds with "/a/../../etc"; the refusal has to come from canonical_path.
	ASSERT_TRUE(url_decode("/a/%2e%2e/%2E%2E/etc", decoded));
	EXPECT_FALSE(canonical_path(decoded, out));
}
