/*
 * Tests which access groups a login's read and write patterns grant, and which session grants
 * follow from the groups it holds. Logins and groups are built in place, so no configuration file
 * is involved.
 */
#include "login.h"

#include <gtest/gtest.h>

TEST(rpc_login, root_with_stars_holds_every_group)
{
	rpc_login root{"root", "$p$root", true, {"*"}, {"*"}};
	for (const char *g : {"luci-base", "unauthenticated", "x"}) {
		EXPECT_TRUE(rpc_login_grants(root, rpc_acl_read, g));
		EXPECT_TRUE(rpc_login_grants(root, rpc_acl_write, g));
	}
}

struct grant_case {
	const char *group;
	bool read, write;
};

TEST(rpc_login, refusals_come_first_and_write_implies_read)
{
	// The blanks after the exclamation mark in the second read pattern must not weaken the
	// refusal. luci-mod-status-secret also matches luci-mod-status-*, but the refusal wins.
	rpc_login limited{"guest",
	                  "",
	                  true,
	                  {"luci-mod-status-*", "!  luci-mod-status-secret", "viewer"},
	                  {"luci-app-*", "!luci-app-firewall"}};
	static const grant_case cases[] = {
	        {"luci-mod-status-routes", true, false},
	        {"luci-mod-status-secret", false, false},
	        {"viewer", true, false},
	        {"luci-app-ddns", true, true},
	        {"luci-app-firewall", false, false},
	        {"other", false, false},
	};
	// luci-app-ddns is named only by the write patterns, yet it can be read because write implies
	// read. luci-app-firewall is refused for write, so it gains no read that way either.
	for (auto &c : cases) {
		EXPECT_EQ(c.read, rpc_login_grants(limited, rpc_acl_read, c.group)) << c.group;
		EXPECT_EQ(c.write, rpc_login_grants(limited, rpc_acl_write, c.group)) << c.group;
	}
}

TEST(rpc_login, only_present_sections_are_granted)
{
	rpc_acl_group read_only{"ro", "", {{{"ubus", "x", "y"}}, {}}, {true, false}};
	rpc_login root{"root", "", true, {"*"}, {"*"}};
	auto grants = rpc_login_collect_grants(root, {read_only});
	// The stars would grant write too, but this group has no write section. That leaves the one
	// ubus rule and one access-group record for read.
	ASSERT_EQ(2u, grants.size());
	EXPECT_EQ("access-group", grants[1].scope);
	EXPECT_EQ("read", grants[1].function);
}

TEST(rpc_login, granted_sections_are_recorded_as_access_groups)
{
	rpc_acl_group g{"g", "", {{{"ubus", "file", "read"}}, {{"uci", "network", "write"}}}, {true, true}};
	rpc_acl_group h{"h", "", {{{"ubus", "other", "x"}}, {}}, {true, false}};
	rpc_login l{"u", "", true, {"g"}, {}};
	auto grants = rpc_login_collect_grants(l, {g, h});
	// The login reads g and nothing else: the file rule and the read record make two. The uci rule
	// of g needs write, and h matches no pattern.
	ASSERT_EQ(2u, grants.size());
	EXPECT_EQ("file", grants[0].object);
	EXPECT_EQ("access-group", grants[1].scope);
	EXPECT_EQ("g", grants[1].object);
	EXPECT_EQ("read", grants[1].function);
}
