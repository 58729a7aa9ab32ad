#include "acl_groups.h"
#include <json_ptr.h>

#include <gtest/gtest.h>

static std::vector<rpc_acl_group> parse(const char *text)
{
	std::vector<rpc_acl_group> out;
	json_ptr doc(json_tokener_parse(text));
	rpc_acl_groups_parse(doc.get(), "test", out);
	return out;
}

TEST(rpc_acl_groups, scopes_become_grants)
{
	// The six read grants are three for ubus, two for uci and one for file, in the order of the
	// text. That is why index 3 is the first uci entry.
	auto groups = parse(R"({"g": {"description": "A group",
		"read": {"ubus": {"luci-rpc": ["getBoardJSON"], "network.interface": ["dump", "status"]},
		         "uci": ["network", "wireless"], "file": {"/sbin/ip -4 route": ["exec"]}},
		"write": {"cgi-io": ["upload"], "uci": ["network"]}}})");
	ASSERT_EQ(1u, groups.size());
	EXPECT_EQ("A group", groups[0].description);
	auto &r = groups[0].sections[rpc_acl_read];
	ASSERT_EQ(6u, r.size());
	EXPECT_EQ("luci-rpc", r[0].object);
	EXPECT_EQ("getBoardJSON", r[0].function);
	EXPECT_EQ("uci", r[3].scope);
	EXPECT_EQ("network", r[3].object);
	// A uci list gives names only, so the section it stands in, read or write, becomes the
	// function.
	EXPECT_EQ("read", r[3].function);
	EXPECT_EQ("file", r[5].scope);
	auto &w = groups[0].sections[rpc_acl_write];
	ASSERT_EQ(2u, w.size());
	EXPECT_EQ("cgi-io", w[0].scope);
	EXPECT_EQ("write", w[0].function);
}

TEST(rpc_acl_groups, malformed_parts_are_skipped)
{
	// Only "/y" with "read" survives: its 7 is not a string, and the other parts have the wrong
	// shape.
	auto groups = parse(R"({"bad": 5, "g": {"read": {"ubus": ["not", "a", "map"], "nonsense": {},
		"uci": {"not": "a list"}, "file": {"/x": "not an array", "/y": ["read", 7]}}, "write": "oops"}})");
	ASSERT_EQ(1u, groups.size());
	EXPECT_EQ("g", groups[0].name);
	ASSERT_EQ(1u, groups[0].sections[rpc_acl_read].size());
	EXPECT_EQ("/y", groups[0].sections[rpc_acl_read][0].object);
	EXPECT_TRUE(groups[0].sections[rpc_acl_write].empty());

	EXPECT_TRUE(parse("[1, 2]").empty());
}

TEST(rpc_acl_groups, directory_load_skips_unparsable_files)
{
	char dir[] = "/tmp/acl-test-XXXXXX";
	ASSERT_TRUE(mkdtemp(dir));
	std::string d = dir;
	FILE *f = fopen((d + "/a.json").c_str(), "w");
	fputs(R"({"first": {"read": {"uci": ["x"]}}})", f);
	fclose(f);
	f = fopen((d + "/b.json").c_str(), "w");
	fputs("{ this is not json", f);
	fclose(f);
	f = fopen((d + "/c.json").c_str(), "w");
	fputs(R"({"second": {}, "third": {}})", f);
	fclose(f);
	std::vector<rpc_acl_group> groups;
	// The result counts groups, not files: one from a.json, none from b.json and two from c.json.
	EXPECT_EQ(3, rpc_acl_groups_load(dir, groups));
	ASSERT_EQ(3u, groups.size());
	EXPECT_EQ("first", groups[0].name);
	EXPECT_EQ("second", groups[1].name);
	system(("rm -rf " + d).c_str());
}
