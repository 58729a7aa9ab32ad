/*
 * Writes a small configuration into a temporary directory made afresh for the test, then checks
 * the logins loaded from that directory. The loader gets the directory, not the file, so
 * write_config must use the name rpcd.
 */
#include "login_config.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class login_config : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		// mkdtemp replaces the X characters in dir_ itself, so the later uses see the real name.
		ASSERT_TRUE(mkdtemp(dir_));
	}
	void TearDown() override
	{
		// rmdir needs an empty directory, so the file goes first. If no configuration was written,
		// unlink merely fails.
		unlink((std::string(dir_) + "/rpcd").c_str());
		rmdir(dir_);
	}
	void write_config(const char *text)
	{
		FILE *f = fopen((std::string(dir_) + "/rpcd").c_str(), "w");
		ASSERT_TRUE(f);
		fputs(text, f);
		fclose(f);
	}
	char dir_[32] = "/tmp/login-config-XXXXXX";
};

TEST_F(login_config, reads_login_sections_in_order)
{
	write_config("config rpcd\n\toption timeout 30\n\n"
	             "config login\n\toption username 'root'\n\toption password '$p$root'\n"
	             "\tlist read '*'\n\tlist write '*'\n\n"
	             "config login\n\toption username 'guest'\n\toption password ''\n"
	             "\toption read 'status-*'\n\n"
	             "config login\n\toption password 'orphan'\n\n"
	             "config login\n\toption username 'nopass'\n");
	auto logins = rpc_logins_load(dir_);
	// Four login sections give three logins: the one without a username is dropped.
	ASSERT_EQ(3u, logins.size());
	EXPECT_EQ("root", logins[0].username);
	EXPECT_EQ("$p$root", logins[0].password);
	EXPECT_EQ(std::vector<std::string>{"*"}, logins[0].read);
	EXPECT_EQ(std::vector<std::string>{"*"}, logins[0].write);
	// An empty password still counts as present; has_password separates it from the missing one of
	// nopass.
	EXPECT_TRUE(logins[1].has_password);
	EXPECT_EQ("", logins[1].password);
	// A single option gives the same one-element vector as a list entry.
	EXPECT_EQ(std::vector<std::string>{"status-*"}, logins[1].read);
	EXPECT_FALSE(logins[2].has_password);
	EXPECT_EQ(&logins[1], rpc_login_find(logins, "guest"));
	EXPECT_EQ(nullptr, rpc_login_find(logins, "orphan"));
}

TEST_F(login_config, missing_package_gives_no_logins)
{
	EXPECT_TRUE(rpc_logins_load(dir_).empty());
}
