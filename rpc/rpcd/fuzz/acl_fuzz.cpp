// ACL group files as an attacker could write them, granted to a session and
// checked: nothing may crash, and the prefix index must grant exactly what
// a scan of every granted entry grants.
#include "acl_groups.h"
#include "glob_match.h"
#include <json_ptr.h>
#include "login.h"
#include "session.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The first line holds objects to check, one per "|"; the rest is the file.
	std::string text(reinterpret_cast<const char *>(data), size);
	size_t newline = text.find('\n');
	std::string objects = newline == std::string::npos ? "" : text.substr(0, newline);
	std::string file = newline == std::string::npos ? text : text.substr(newline + 1);

	json_ptr doc(json_tokener_parse(file.c_str()));
	if (!doc)
		return 0;
	std::vector<rpc_acl_group> groups;
	rpc_acl_groups_parse(doc.get(), "fuzz", groups);
	rpc_login everyone{"fuzz", "", true, {"*"}, {"*"}};
	auto grants = rpc_login_collect_grants(everyone, groups);
	rpc_session session;
	for (auto &g : grants)
		session.grant(g.scope, g.object, g.function);

	size_t start = 0;
	while (start <= objects.size()) {
		size_t bar = objects.find('|', start);
		std::string object = objects.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
		for (const char *function : {"read", "write", "list", "exec"}) {
			for (const char *scope : {"ubus", "file", "uci"}) {
				bool expected = false;
				for (auto &g : grants)
					expected |= g.scope == scope &&
					            rpc_glob_match(g.object.c_str(), object.c_str()) &&
					            rpc_glob_match(g.function.c_str(), function);
				if (expected != session.allows(scope, object, function))
					__builtin_trap();
			}
		}
		if (bar == std::string::npos)
			break;
		start = bar + 1;
	}
	return 0;
}
