/*
 * Checks a password by hashing it with the stored hash as the setting, which carries the method
 * and salt, and comparing the two hashes.
 */
#include "password.h"

#include <crypt.h>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <shadow.h>
#include <string>

// False for an unknown user, or when the passwd entry holds just the "x" that refers to the shadow
// file; the caller then refuses instead of going on with an empty hash.
static bool system_hash(const char *user, std::string &hash)
{
	if (const spwd *sp = getspnam(user)) {
		hash = sp->sp_pwdp ? sp->sp_pwdp : "";
		return true;
	}
	if (const passwd *pw = getpwnam(user)) {
		hash = pw->pw_passwd ? pw->pw_passwd : "";
		return hash != "x";
	}
	return false;
}

// Compares every byte so that the time taken does not tell how much of a
// guessed hash was right.
static bool same_text(const char *a, const char *b)
{
	size_t la = strlen(a), lb = strlen(b);
	unsigned char diff = la != lb;
	for (size_t i = 0; i < la && i < lb; i++)
		diff |= (unsigned char)(a[i] ^ b[i]);
	return diff == 0;
}

bool rpc_password_matches(const char *stored, const char *given)
{
	std::string hash;
	if (!strncmp(stored, "$p$", 3)) {
		if (!system_hash(stored + 3, hash))
			return false;
	} else {
		hash = stored;
	}
	if (hash.empty())
		return *given == '\0';

	// crypt_data is large, so it is kept off the stack; make_unique also zeroes it, as crypt_r
	// requires before first use.
	auto data = std::make_unique<crypt_data>();
	const char *result = crypt_r(given, hash.c_str(), data.get());
	if (!result || result[0] == '*')
		return false;
	return same_text(result, hash.c_str());
}
