/*
 * Runs the tree removal on real files in a scratch directory that is made for each test and
 * deleted afterwards. The helpers take paths relative to that directory, and each test compares
 * both the returned status and what is left on disk.
 */
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "remove_tree.h"

class remove_tree : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/remove_tree.XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(tmpl));
		root = tmpl;
	}
	void TearDown() override
	{
		ASSERT_EQ(0, system(("rm -rf '" + root + "'").c_str()));
	}

	void make_dir(const std::string &rel)
	{
		ASSERT_EQ(0, mkdir((root + rel).c_str(), 0755));
	}
	void make_file(const std::string &rel)
	{
		int fd = open((root + rel).c_str(), O_CREAT | O_WRONLY, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
	}
	bool exists(const std::string &rel)
	{
		// lstat reports a link itself, so a dangling link still counts as existing.
		struct stat st;
		return lstat((root + rel).c_str(), &st) == 0;
	}

	std::string root;
};

TEST_F(remove_tree, removes_a_nested_tree_depth_first)
{
	make_dir("/t");
	make_dir("/t/a");
	make_dir("/t/a/b");
	make_file("/t/a/b/f");
	make_file("/t/g");
	make_dir("/t/empty");
	EXPECT_EQ(0, rpc_file_remove_tree((root + "/t").c_str()));
	EXPECT_FALSE(exists("/t"));
}

TEST_F(remove_tree, links_inside_are_removed_not_followed)
{
	make_dir("/outside");
	make_file("/outside/keep");
	make_dir("/t");
	// The link points to a directory outside the tree. Following it would delete "keep", which the
	// last check would notice.
	ASSERT_EQ(0, symlink((root + "/outside").c_str(), (root + "/t/link").c_str()));
	EXPECT_EQ(0, rpc_file_remove_tree((root + "/t").c_str()));
	EXPECT_FALSE(exists("/t"));
	EXPECT_TRUE(exists("/outside/keep"));
}

TEST_F(remove_tree, statuses_of_a_missing_path_and_of_a_file)
{
	// Opening the directory fails with ENOENT, which maps to status 4.
	EXPECT_EQ(4, rpc_file_remove_tree((root + "/missing").c_str()));
	make_file("/f");
	// A plain file fails to open as a directory (ENOTDIR, status 2) before anything is unlinked,
	// so it survives.
	EXPECT_EQ(2, rpc_file_remove_tree((root + "/f").c_str()));
	EXPECT_TRUE(exists("/f"));
}
