/*
 * Withdraws grants from a session and checks them, scope by scope, without creating a scope that
 * is missing.
 */
#include "session.h"

bool rpc_session::revoke(const std::string &scope, const std::string &object, const std::string &function)
{
	auto it = acls.find(scope);
	if (it == acls.end() || !it->second.remove(object, function))
		return false;
	// An emptied scope is dropped, so listings of the grants do not show it.
	if (it->second.empty())
		acls.erase(it);
	return true;
}

bool rpc_session::allows(const std::string &scope, const std::string &object, const std::string &function) const
{
	auto it = acls.find(scope);
	return it != acls.end() && it->second.matches(object, function);
}
