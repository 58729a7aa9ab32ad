// One session: its id, idle time-out, granted access-control entries by
// scope, and the values that clients store in it (a JSON object).
#pragma once

#include "acl_scope.h"
#include <json_ptr.h>

#include <map>
#include <memory>
#include <string>

// Expiry of one session. The store restarts it whenever the session is
// used; the daemon's implementation runs on the event loop, tests use a fake.
class rpc_session_timer
{
      public:
	virtual ~rpc_session_timer() = default;
	virtual void restart(int seconds) = 0;
	// Seconds until expiry.
	virtual int remaining() const = 0;
};

struct rpc_session {
	std::string id;
	int timeout = 0; // seconds; 0 never expires
	std::map<std::string, rpc_acl_scope> acls;
	json_ptr values{json_object_new_object()};
	std::unique_ptr<rpc_session_timer> timer;

	bool grant(const std::string &scope, const std::string &object, const std::string &function)
	{
		return acls[scope].add(object, function);
	}
	bool revoke(const std::string &scope, const std::string &object, const std::string &function);
	bool allows(const std::string &scope, const std::string &object, const std::string &function) const;
};
