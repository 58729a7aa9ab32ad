// Access-control group files: JSON objects mapping a group name to its
// description and its `read` and `write` sections. A section maps a scope to
// {object pattern: [function patterns]} (scopes "ubus" and "file") or to an
// array of object names granted with the section's own name as function
// (scopes "uci" and "cgi-io"). Whatever does not fit is skipped with a log
// line; a broken file costs only its own groups.
#pragma once

#include <json-c/json.h>
#include <string>
#include <vector>

struct rpc_acl_grant {
	std::string scope;
	std::string object;
	std::string function;
};

enum rpc_acl_section { rpc_acl_read = 0, rpc_acl_write = 1 };

struct rpc_acl_group {
	std::string name;
	std::string description;
	std::vector<rpc_acl_grant> sections[2];
	// Whether the file has the section at all; only a present section can
	// be granted, and with it the group's access-group record.
	bool has_section[2] = {false, false};
};

// Appends the groups of one parsed file. Returns the number added.
int rpc_acl_groups_parse(json_object *file, const char *origin, std::vector<rpc_acl_group> &out);

// Appends the groups of every DIR/*.json in name order. Returns the number
// added.
int rpc_acl_groups_load(const char *dir, std::vector<rpc_acl_group> &out);

const char *rpc_acl_section_name(rpc_acl_section section);
