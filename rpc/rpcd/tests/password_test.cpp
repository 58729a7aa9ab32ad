/*
 * Tests password checks against crypt hashes, against empty or unusable hashes, and against an
 * entry that refers to a system user. The hashes are computed during the test.
 */
#include "password.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

static std::string hash_of(const char *password, const char *salt)
{
	// crypt_r needs zeroed state, and the structure is large for a stack. Its result may point
	// into data, so the returned string copies it before data is freed.
	auto data = std::make_unique<crypt_data>();
	return crypt_r(password, salt, data.get());
}

TEST(rpc_password, crypt_hashes)
{
	std::string sha512 = hash_of("secret", "$6$abcdefgh$");
	std::string md5 = hash_of("secret", "$1$abcdefgh$");
	EXPECT_TRUE(rpc_password_matches(sha512.c_str(), "secret"));
	EXPECT_FALSE(rpc_password_matches(sha512.c_str(), "Secret"));
	EXPECT_FALSE(rpc_password_matches(sha512.c_str(), ""));
	EXPECT_TRUE(rpc_password_matches(md5.c_str(), "secret"));
}

TEST(rpc_password, empty_and_unusable_hashes)
{
	EXPECT_TRUE(rpc_password_matches("", ""));
	EXPECT_FALSE(rpc_password_matches("", "anything"));
	EXPECT_FALSE(rpc_password_matches("*", ""));
	// Giving the stored text itself as the password must fail too.
	EXPECT_FALSE(rpc_password_matches("!", "!"));
	EXPECT_FALSE(rpc_password_matches("*", "*"));
}

TEST(rpc_password, unknown_system_user_is_refused)
{
	EXPECT_FALSE(rpc_password_matches("$p$no-such-user-here", ""));
}
