/*
 * Checks the path canonicaliser on text alone, so none of the paths has to exist. A table pairs
 * inputs with expected results, and further tests cover absent input and the shared result buffer.
 */
#include <gtest/gtest.h>

#include "canon_path.h"

struct canon_case {
	const char *in, *out;
};

// ".." at the root stays there, so "/etc/../../x" gives "/x". Only whole components count, which
// is why "..b" and "..." survive. A relative path whose first component is cancelled comes out
// absolute: "a/../b" gives "/b".
static const canon_case lexical_cases[] = {
        {"/etc/config/", "/etc/config"},
        {"//etc//config", "/etc/config"},
        {"/etc/./config", "/etc/config"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/..", "/a"},
        {"/a/..", "/"},
        {"/..", "/"},
        {"/etc/../../x", "/x"},
        {"/", "/"},
        {"///", "/"},
        {"/a/.hidden", "/a/.hidden"},
        {"/a/..b", "/a/..b"},
        {"/a/...", "/a/..."},
        {"a/b", "a/b"},
        {"a/../b", "/b"},
        {"/a/./", "/a"},
        {"/a/b/../../..", "/"},
        {"/etc/../root/.ssh", "/root/.ssh"},
        {".", "."},
        {"/.", "/"},
        {"/bin//ip", "/bin/ip"},
};

TEST(canon_path, lexical_rules)
{
	for (auto &c : lexical_cases)
		EXPECT_STREQ(c.out, rpc_file_canon_path(c.in)) << c.in;
}

TEST(canon_path, none_for_missing_or_empty_input)
{
	EXPECT_EQ(nullptr, rpc_file_canon_path(nullptr));
	EXPECT_EQ(nullptr, rpc_file_canon_path(""));
}

TEST(canon_path, result_is_held_until_the_next_call)
{
	char *first = rpc_file_canon_path("/a//b");
	EXPECT_EQ(first, rpc_file_canon);
	// Both results are the same buffer, so first reads "/c" from here on.
	char *second = rpc_file_canon_path("/c");
	EXPECT_EQ(second, rpc_file_canon);
	EXPECT_STREQ("/c", rpc_file_canon);
}
