/*
 * Turns access-control group files into flat lists of (scope, object, function) grants, kept apart
 * by read and write section. Loading a directory parses its files one by one and hands each
 * document to the group parser, which walks group, section and scope and appends to the caller's
 * vector. Anything of the wrong JSON type is passed over at its own level, so its neighbours still
 * count.
 */
#include "acl_groups.h"

#include <cstring>
#include <daemon_log.h>
#include <glob.h>
#include <json_ptr.h>

// The returned word serves both as the section's key in the file and as the function of list-style
// grants.
const char *rpc_acl_section_name(rpc_acl_section section)
{
	return section == rpc_acl_read ? "read" : "write";
}

// {"network": ["status", "dump"]} under "ubus" becomes (ubus, network, status) and (ubus, network,
// dump); array items that are not strings are dropped without a log line.
static void parse_object_map(json_object *map, const char *scope, const char *group, std::vector<rpc_acl_grant> &out)
{
	json_object_object_foreach(map, object, functions)
	{
		if (!json_object_is_type(functions, json_type_array)) {
			daemon_log(LOG_WARNING, "ACL group %s: %s entry %s is not an array, skipped", group, scope,
			           object);
			continue;
		}
		for (size_t i = 0, n = json_object_array_length(functions); i < n; i++) {
			json_object *f = json_object_array_get_idx(functions, i);
			if (json_object_is_type(f, json_type_string))
				out.push_back({scope, object, json_object_get_string(f)});
		}
	}
}

// In a read section, "uci": ["network"] becomes (uci, network, read).
static void parse_name_list(json_object *list, const char *scope, rpc_acl_section section,
                            std::vector<rpc_acl_grant> &out)
{
	for (size_t i = 0, n = json_object_array_length(list); i < n; i++) {
		json_object *name = json_object_array_get_idx(list, i);
		if (json_object_is_type(name, json_type_string))
			out.push_back({scope, json_object_get_string(name), rpc_acl_section_name(section)});
	}
}

static bool is_map_scope(const char *scope)
{
	return !strcmp(scope, "ubus") || !strcmp(scope, "file");
}

static bool is_list_scope(const char *scope)
{
	return !strcmp(scope, "uci") || !strcmp(scope, "cgi-io");
}

static void parse_section(json_object *section_obj, rpc_acl_section section, const char *group,
                          std::vector<rpc_acl_grant> &out)
{
	json_object_object_foreach(section_obj, scope, value)
	{
		// Name and JSON type must both fit: a known scope holding the wrong type ends in the same
		// log line as an unknown scope.
		if (is_map_scope(scope) && json_object_is_type(value, json_type_object))
			parse_object_map(value, scope, group, out);
		else if (is_list_scope(scope) && json_object_is_type(value, json_type_array))
			parse_name_list(value, scope, section, out);
		else
			daemon_log(LOG_WARNING, "ACL group %s: scope %s skipped", group, scope);
	}
}

int rpc_acl_groups_parse(json_object *file, const char *origin, std::vector<rpc_acl_group> &out)
{
	if (!json_object_is_type(file, json_type_object)) {
		daemon_log(LOG_WARNING, "%s: not a JSON object, skipped", origin);
		return 0;
	}
	int added = 0;
	json_object_object_foreach(file, name, body)
	{
		if (!json_object_is_type(body, json_type_object)) {
			daemon_log(LOG_WARNING, "%s: group %s is not an object, skipped", origin, name);
			continue;
		}
		rpc_acl_group group;
		group.name = name;
		json_object *v;
		if (json_object_object_get_ex(body, "description", &v) && json_object_is_type(v, json_type_string))
			group.description = json_object_get_string(v);
		for (rpc_acl_section s : {rpc_acl_read, rpc_acl_write}) {
			if (!json_object_object_get_ex(body, rpc_acl_section_name(s), &v))
				continue;
			if (json_object_is_type(v, json_type_object)) {
				parse_section(v, s, name, group.sections[s]);
				// Set even when the section yields no grants, since presence alone matters to
				// has_section.
				group.has_section[s] = true;
			} else
				daemon_log(LOG_WARNING, "%s: group %s: section %s skipped", origin, name,
				           rpc_acl_section_name(s));
		}
		// A group is kept even if both sections were skipped, and names are not compared, so the
		// same name in two files gives two entries.
		out.push_back(std::move(group));
		added++;
	}
	return added;
}

int rpc_acl_groups_load(const char *dir, std::vector<rpc_acl_group> &out)
{
	std::string pattern = std::string(dir) + "/*.json";
	glob_t found{};
	// No match is a nonzero result too, so an empty or absent directory simply adds nothing.
	if (glob(pattern.c_str(), 0, nullptr, &found) != 0) {
		globfree(&found);
		return 0;
	}
	int added = 0;
	for (size_t i = 0; i < found.gl_pathc; i++) {
		const char *path = found.gl_pathv[i];
		json_ptr file(json_object_from_file(path));
		if (!file) {
			daemon_log(LOG_WARNING, "%s: cannot be parsed, skipped", path);
			continue;
		}
		added += rpc_acl_groups_parse(file.get(), path, out);
	}
	globfree(&found);
	return added;
}
