// A `login` section of the rpcd configuration: who may open a session and
// which access-control groups the session receives.
#pragma once

#include "acl_groups.h"

#include <string>
#include <vector>

struct rpc_login {
	std::string username;
	std::string password; // "$p$" and a system user, or a crypt(3) hash
	bool has_password = false;
	std::vector<std::string> read;
	std::vector<std::string> write;
};

// Whether the login receives the given section of the group: the read
// section through the `read` or the `write` list, the write section through
// `write` only. Entries are globs on the group name; an entry starting with
// "!" refuses the groups it matches and outranks every granting entry.
bool rpc_login_grants(const rpc_login &login, rpc_acl_section section, const std::string &group);

// Every grant of every group the login receives, each granted section also
// recorded as ("access-group", group, "read" or "write").
std::vector<rpc_acl_grant> rpc_login_collect_grants(const rpc_login &login, const std::vector<rpc_acl_group> &groups);
