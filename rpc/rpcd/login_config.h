// Reads the `login` sections of the rpcd configuration package.
#pragma once

#include "login.h"

#include <vector>

// The logins of package `rpcd` under `confdir` (nullptr: the default
// configuration directory), in file order. Sections without a username are
// left out; one without a password is kept with has_password false and
// refuses every login.
std::vector<rpc_login> rpc_logins_load(const char *confdir = nullptr);

// The first login whose username is `username`, or nullptr.
const rpc_login *rpc_login_find(const std::vector<rpc_login> &logins, const char *username);
