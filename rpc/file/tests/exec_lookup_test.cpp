/*
 * Checks the program search against a scratch tree that is built for each test and deleted
 * afterwards. The tests call find, which passes the command and the colon-separated list on and
 * turns a null result into "(none)". Expected paths are compared as exact text, so they also pin
 * how entry and command are joined.
 */
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "exec_lookup.h"

// A scratch tree: bin/tool (regular), sbin/tool (regular), dir/tool (a
// directory) and a regular file at the tree's top.
class exec_lookup : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/exec_lookup.XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(tmpl));
		root = tmpl;
		// The order matters: /dir must exist before /dir/tool can be made in it.
		for (const char *d : {"/bin", "/sbin", "/dir", "/dir/tool"})
			ASSERT_EQ(0, mkdir((root + d).c_str(), 0755));
		for (const char *f : {"/bin/tool", "/sbin/tool", "/sbin/other", "/top"})
			touch(root + f);
	}
	void TearDown() override
	{
		ASSERT_EQ(0, system(("rm -rf '" + root + "'").c_str()));
	}

	static void touch(const std::string &path)
	{
		int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0755);
		ASSERT_GE(fd, 0);
		close(fd);
	}

	std::string find(const std::string &command, const std::string &path)
	{
		// A hit may point into candidate, so it is copied into a string before the next search
		// overwrites the buffer.
		const char *found = rpc_file_find_program(command.c_str(), path.c_str(), candidate);
		return found ? found : "(none)";
	}

	std::string root;
	char candidate[rpc_file_candidate_size];
};

TEST_F(exec_lookup, a_regular_file_is_taken_as_it_is)
{
	// The list names no useful directory, so the hit can only come from the command itself.
	EXPECT_EQ(root + "/top", find(root + "/top", "/nowhere"));
}

TEST_F(exec_lookup, entries_are_searched_in_order)
{
	EXPECT_EQ(root + "/bin/tool", find("tool", root + "/bin:" + root + "/sbin"));
	EXPECT_EQ(root + "/sbin/tool", find("tool", root + "/sbin:" + root + "/bin"));
	EXPECT_EQ(root + "/sbin/other", find("other", root + "/bin:" + root + "/sbin"));
}

TEST_F(exec_lookup, directories_are_no_hit)
{
	// dir/tool exists but is a directory, so the search must go on to the next entry.
	EXPECT_EQ(root + "/bin/tool", find("tool", root + "/dir:" + root + "/bin"));
	EXPECT_EQ("(none)", find(root + "/dir", "/nowhere"));
}

TEST_F(exec_lookup, a_command_with_a_slash_is_searched_too)
{
	// The joining slash is added even though the command starts with one, hence the double slash.
	EXPECT_EQ(root + "/bin//tool", find("/tool", root + "/bin"));
}

TEST_F(exec_lookup, an_empty_entry_is_the_root_directory)
{
	// The command is the tree's path without its leading slash. Joined to the empty entry by "/",
	// it becomes the absolute path again.
	EXPECT_EQ("/" + root.substr(1) + "/top", find(root.substr(1) + "/top", ""));
	EXPECT_EQ("(none)", find("tool", ""));
}

TEST_F(exec_lookup, nothing_found_for_an_empty_command)
{
	EXPECT_EQ("(none)", find("", root + "/bin"));
}

TEST_F(exec_lookup, the_default_list_finds_system_programs)
{
	// A null list, unlike an empty one, selects the built-in default.
	const char *found = rpc_file_find_program("sh", nullptr, candidate);
	ASSERT_NE(nullptr, found);
	EXPECT_EQ("/bin/sh", std::string(found));
}

TEST_F(exec_lookup, entries_stop_at_the_first_that_does_not_fit)
{
	std::string command = "tool";
	// entry + "/" + command + NUL must fit in the buffer.
	std::string fits(rpc_file_candidate_size - command.size() - 2, '/');
	// The string starts as slashes only and its tail is replaced by the real directory; the 4 is
	// the length of "/bin". Leading slashes do not change the target, so the path fills the buffer
	// exactly, NUL included, and still resolves.
	fits.replace(fits.size() - (root.size() + 4), root.size() + 4, root + "/bin");
	EXPECT_EQ(fits + "/tool", find(command, fits));

	std::string too_long(rpc_file_candidate_size, 'x');
	// The second entry would match, so "(none)" proves that the oversized entry ends the search
	// instead of being skipped.
	EXPECT_EQ("(none)", find(command, too_long + ":" + root + "/bin"));
}
