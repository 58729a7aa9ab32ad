// Password checks for logins. The stored form is either "$p$" followed by a
// system user, whose hash is taken from the shadow database, or a crypt(3)
// hash. An empty hash accepts only an empty password; a hash crypt(3) cannot
// use (such as "*" or "!") accepts nothing.
#pragma once

bool rpc_password_matches(const char *stored, const char *given);
