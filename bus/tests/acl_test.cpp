// Who may call and publish what.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "acl.h"

using ubusd::acl_pattern_match;
using ubusd::acl_rules;
using ubusd::peer_identity;

namespace
{

// The star may stand for nothing, so "file*" matches "file", but "network.*" still needs the dot
// and rejects "network". In "f*le" the star isn't last and doesn't act as a wildcard.
TEST(acl_pattern, trailing_star_is_a_prefix_match)
{
	struct match_case {
		const char *pattern, *name;
		bool match;
	};
	const match_case cases[] = {
	        {"file", "file", true},  {"file", "files", false}, {"file*", "files", true},
	        {"file*", "file", true}, {"*", "anything", true},  {"network.*", "network", false},
	        {"f*le", "file", false}, {"", "", true},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.match, acl_pattern_match(c.pattern, c.name)) << c.pattern << " ~ " << c.name;
}

// Uses uid as the gid too. The default of 1000 keeps the identity clear of uid 0, which the rules
// let through.
peer_identity user(const char *name, const char *group, uid_t uid = 1000)
{
	peer_identity who;
	who.uid = uid;
	who.gid = uid;
	who.user = name;
	who.group = group;
	return who;
}

// One rule applies by user and the other by group, so alice may read "file" through staff but
// gains nothing from the rule for nobody. Root has no rule at all and is still allowed, by its uid
// of 0.
TEST(acl_rules, grants_only_what_a_rule_names)
{
	acl_rules acl;
	ASSERT_TRUE(acl.add_json(R"({"user": "nobody", "publish": ["test.*"],
		"access": {"test.echo": {"methods": ["echo", "get*"]}, "log": {"methods": ["*"]}}})"));
	ASSERT_TRUE(acl.add_json(R"({"group": "staff", "access": {"file": {"methods": ["read"]}}})"));

	auto nobody = user("nobody", "nogroup");
	EXPECT_TRUE(acl.may_invoke(nobody, "test.echo", "echo"));
	EXPECT_TRUE(acl.may_invoke(nobody, "test.echo", "get_all"));
	EXPECT_FALSE(acl.may_invoke(nobody, "test.echo", "set"));
	EXPECT_TRUE(acl.may_invoke(nobody, "log", "write"));
	EXPECT_FALSE(acl.may_invoke(nobody, "file", "read"));
	EXPECT_TRUE(acl.may_publish(nobody, "test.mine"));
	EXPECT_FALSE(acl.may_publish(nobody, "file"));

	auto alice = user("alice", "staff");
	EXPECT_TRUE(acl.may_invoke(alice, "file", "read"));
	EXPECT_FALSE(acl.may_invoke(alice, "file", "write"));
	EXPECT_FALSE(acl.may_publish(alice, "test.mine"));

	auto root = user("root", "root", 0);
	EXPECT_TRUE(acl.may_invoke(root, "file", "exec"));
	EXPECT_TRUE(acl.may_publish(root, "anything"));
}

// "[1, 2]" is valid JSON but not an object, and the third text grants methods without saying to
// whom. The last check makes sure that a refused rule leaves no grant behind.
TEST(acl_rules, refuses_files_that_are_not_rules)
{
	acl_rules acl;
	EXPECT_FALSE(acl.add_json("not json"));
	EXPECT_FALSE(acl.add_json("[1, 2]"));
	EXPECT_FALSE(acl.add_json(R"({"access": {"file": {"methods": ["*"]}}})")) << "a rule names a user or group";
	EXPECT_FALSE(acl.may_invoke(user("nobody", "nogroup"), "file", "read"));
}

TEST(acl_rules, skips_files_others_may_write)
{
	// mkdtemp writes the final name over the X characters, so this has to be a writable array and
	// not a pointer to a literal.
	char dir[] = "/tmp/acl-test-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(dir));
	std::string safe = std::string(dir) + "/safe.json", open_file = std::string(dir) + "/open.json";
	std::ofstream(safe) << R"({"user": "nobody", "access": {"a": {"methods": ["*"]}}})";
	std::ofstream(open_file) << R"({"user": "nobody", "access": {"b": {"methods": ["*"]}}})";
	// Modes are set explicitly because those of newly created files depend on the umask.
	chmod(safe.c_str(), 0644);
	chmod(open_file.c_str(), 0666);

	acl_rules acl;
	// The files belong to whoever runs the test. Run as root, the 0644 file counts and the 0666
	// one is skipped, giving 1; under another user neither is loaded.
	EXPECT_EQ(getuid() == 0 ? 1 : 0, acl.load_dir(dir));
	auto nobody = user("nobody", "nogroup");
	EXPECT_FALSE(acl.may_invoke(nobody, "b", "x"));
	if (getuid() == 0) {
		EXPECT_TRUE(acl.may_invoke(nobody, "a", "x"));
	}

	// rmdir only removes an empty directory, so both files go first.
	unlink(safe.c_str());
	unlink(open_file.c_str());
	rmdir(dir);
}

} // namespace
