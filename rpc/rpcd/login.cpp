/*
 * Decides which sections of the access-control groups a login receives. rpc_login_grants tests
 * refusals before grants, so a refusal wins wherever it stands in a list; rpc_login_collect_grants
 * asks it about both sections of each group and gathers the grants.
 */
#include "login.h"

#include "glob_match.h"

#include <initializer_list>

// Gives the pattern after the "!" and any blanks, so "! admin*" yields "admin*", or nullptr for an
// entry that grants.
static const char *refusal_pattern(const std::string &entry)
{
	if (entry.empty() || entry[0] != '!')
		return nullptr;
	const char *p = entry.c_str() + 1;
	while (*p == ' ' || *p == '\t')
		p++;
	return p;
}

using pattern_lists = std::initializer_list<const std::vector<std::string> *>;

static bool any_refuses(pattern_lists lists, const std::string &group)
{
	for (auto *list : lists)
		for (auto &entry : *list)
			if (const char *p = refusal_pattern(entry); p && rpc_glob_match(p, group.c_str()))
				return true;
	return false;
}

static bool any_grants(pattern_lists lists, const std::string &group)
{
	for (auto *list : lists)
		for (auto &entry : *list)
			if (!refusal_pattern(entry) && rpc_glob_match(entry.c_str(), group.c_str()))
				return true;
	return false;
}

bool rpc_login_grants(const rpc_login &login, rpc_acl_section section, const std::string &group)
{
	if (section == rpc_acl_write)
		return !any_refuses({&login.write}, group) && any_grants({&login.write}, group);
	// A refusal in either list blocks reading: with read "*" and write "!admin", the group admin
	// is not readable.
	return !any_refuses({&login.read, &login.write}, group) && any_grants({&login.read, &login.write}, group);
}

std::vector<rpc_acl_grant> rpc_login_collect_grants(const rpc_login &login, const std::vector<rpc_acl_group> &groups)
{
	std::vector<rpc_acl_grant> out;
	for (auto &group : groups) {
		for (rpc_acl_section s : {rpc_acl_read, rpc_acl_write}) {
			if (!group.has_section[s] || !rpc_login_grants(login, s, group.name))
				continue;
			out.insert(out.end(), group.sections[s].begin(), group.sections[s].end());
			out.push_back({"access-group", group.name, rpc_acl_section_name(s)});
		}
	}
	return out;
}
