// Access control of the bus daemon.
//
// Root may do everything. Every other client may publish and call only what
// a rule file in the access-control directory grants its user or its group:
//   { "user": "nobody",            (or "group": "...")
//     "publish": [ "test.*" ],
//     "access": { "test.object": { "methods": [ "echo", "get*" ] } } }
// A pattern ending in "*" matches every name that starts with what comes
// before it; any other pattern matches only itself. The event lists
// ("subscribe", "listen", "send") are accepted and not used: this bus
// carries no events.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ubusd
{

struct peer_identity {
	uid_t uid = 0;
	gid_t gid = 0;
	std::string user;
	std::string group;
};

bool acl_pattern_match(const std::string &pattern, const char *name);

struct acl_access {
	std::string object;
	std::vector<std::string> methods;
};

struct acl_rule {
	std::string user;
	std::string group;
	std::vector<std::string> publish;
	std::vector<acl_access> access;

	bool applies_to(const peer_identity &who) const;
};

class acl_rules
{
      public:
	// Reads every *.json file of dir; returns the number of files taken.
	// A file that is not owned by root, or that others may write, is
	// skipped: whoever can write it could grant themselves anything.
	int load_dir(const char *dir);
	// Parses one rule file's text; false when it is not a rule object.
	bool add_json(const char *text);
	void clear()
	{
		rules_.clear();
	}

	bool may_invoke(const peer_identity &who, const char *object, const char *method) const;
	bool may_publish(const peer_identity &who, const char *object) const;

      private:
	std::vector<acl_rule> rules_;
};

} // namespace ubusd
