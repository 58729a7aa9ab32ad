/*
 * Tests the glob matcher, the literal prefix taken from a pattern, and the scope that answers
 * access questions with both. Fixed tables cover the matching rules and typical entries. A
 * randomised test then compares the scope's answers with a direct scan through the matcher, so it
 * relies on the matcher being covered by its own table.
 */
#include "acl_scope.h"
#include "glob_match.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

struct glob_case {
	const char *pattern, *text;
	bool match;
};
// Wildcards match slashes and leading dots as well. A backslash is an ordinary character: the
// pattern /a\* needs a backslash in the text, so it matches /a\b but not /a*.
static const glob_case glob_cases[] = {
        {"/*", "/etc/config/network", true},
        {"/etc/opkg/*.conf", "/etc/opkg/a/b.conf", true},
        {"/sbin/ip -[46] neigh show", "/sbin/ip -4 neigh show", true},
        {"/sbin/ip -[46] neigh show", "/sbin/ip -6 neigh show", true},
        {"/sbin/ip -[46] neigh show", "/sbin/ip -5 neigh show", false},
        {"/a?c", "/a/c", true},
        {"/a\\*", "/a\\b", true},
        {"/a\\*", "/a*", false},
        {"*", "", true},
        {"read", "write", false},
        {"/etc/.hidden", "/etc/.hidden", true},
        {"/etc/*", "/etc/.hidden", true},
};

TEST(rpc_glob_match, shell_globs_without_escapes_across_slashes)
{
	for (auto &c : glob_cases)
		EXPECT_EQ(c.match, rpc_glob_match(c.pattern, c.text)) << c.pattern << " ~ " << c.text;
}

// The prefix is the part a text must start with to match at all. A bracket ends it just as a star
// or question mark does, and a pattern without wildcards is its own prefix.
TEST(rpc_acl_scope, literal_prefix_ends_at_the_first_wildcard)
{
	EXPECT_EQ("/etc/opkg/", rpc_acl_literal_prefix("/etc/opkg/*.conf"));
	EXPECT_EQ("/sbin/ip -", rpc_acl_literal_prefix("/sbin/ip -[46] neigh"));
	EXPECT_EQ("/a", rpc_acl_literal_prefix("/a?"));
	EXPECT_EQ("/exact", rpc_acl_literal_prefix("/exact"));
	EXPECT_EQ("", rpc_acl_literal_prefix("*"));
}

struct access_case {
	const char *object, *function;
	bool granted;
};

TEST(rpc_acl_scope, shipped_style_entries)
{
	rpc_acl_scope scope;
	scope.add("/*", "list");
	scope.add("/etc/opkg/*.conf", "read");
	scope.add("/sbin/ip -[46] neigh show", "exec");
	scope.add("/tmp/upload.bin", "write");
	// "/" is granted because a star also matches nothing. The last two rows miss the exact name by
	// one character more and one less.
	static const access_case cases[] = {
	        {"/", "list", true},
	        {"/etc/shadow", "list", true},
	        {"/etc/shadow", "read", false},
	        {"etc/relative", "list", false},
	        {"/etc/opkg/a/b.conf", "read", true},
	        {"/etc/opkg/customfeeds.conf", "read", true},
	        {"/etc/opkg/keys", "read", false},
	        {"/sbin/ip -4 neigh show", "exec", true},
	        {"/sbin/ip -6 neigh show", "exec", true},
	        {"/sbin/ip -4 neigh flush", "exec", false},
	        {"/sbin/ip", "exec", false},
	        {"/tmp/upload.bin", "write", true},
	        {"/tmp/upload.bin2", "write", false},
	        {"/tmp/upload.bi", "write", false},
	};
	for (auto &c : cases)
		EXPECT_EQ(c.granted, scope.matches(c.object, c.function)) << c.object << " " << c.function;
}

// Adding and removing report whether anything changed, and a pair is identified by its pattern
// text and function together.
TEST(rpc_acl_scope, duplicate_pairs_are_kept_once_and_removed)
{
	rpc_acl_scope scope;
	EXPECT_TRUE(scope.add("/a*", "read"));
	EXPECT_FALSE(scope.add("/a*", "read"));
	EXPECT_TRUE(scope.add("/a*", "write"));
	EXPECT_EQ(2u, scope.size());
	EXPECT_TRUE(scope.remove("/a*", "read"));
	EXPECT_FALSE(scope.remove("/a*", "read"));
	// The write entry has the same pattern, so it shows that removal took out just the one pair.
	EXPECT_FALSE(scope.matches("/ab", "read"));
	EXPECT_TRUE(scope.matches("/ab", "write"));
}

// The index must grant exactly what a plain scan of every entry grants; the
// jumps over unrelated prefixes are where it could go wrong, so the patterns
// and objects are drawn from a tiny alphabet that makes prefixes collide.
TEST(rpc_acl_scope, index_agrees_with_a_full_scan)
{
	// A fixed seed makes every run draw the same cases, so a failure can be repeated.
	std::mt19937 rng(7);
	// Gives 0 to `max` characters from the alphabet, so empty words occur too.
	auto word = [&](const char *alphabet, int max) {
		std::string s;
		int n = rng() % (max + 1);
		for (int i = 0; i < n; i++)
			s += alphabet[rng() % strlen(alphabet)];
		return s;
	};
	for (int round = 0; round < 200; round++) {
		rpc_acl_scope scope;
		std::vector<rpc_acl_entry> all;
		// Between 0 and 11 entries, which includes the scope with none.
		for (int i = 0, n = rng() % 12; i < n; i++) {
			rpc_acl_entry e{word("ab/*?", 5), word("rw*", 1)};
			// An empty draw would match no function asked for below, so it is turned into the
			// pattern that matches both.
			if (e.function.empty())
				e.function = "*";
			scope.add(e.object, e.function);
			// The plain list keeps duplicates that the scope drops; they cannot change the
			// expected answer, since one match is enough.
			all.push_back(e);
		}
		for (int q = 0; q < 50; q++) {
			// Objects are drawn without wildcards, up to one character longer than the longest
			// pattern.
			std::string object = word("ab/", 6), function = rng() % 2 ? "r" : "w";
			bool expected = false;
			for (auto &e : all)
				expected |= rpc_glob_match(e.object.c_str(), object.c_str()) &&
				            rpc_glob_match(e.function.c_str(), function.c_str());
			ASSERT_EQ(expected, scope.matches(object, function)) << "object " << object;
		}
	}
}
