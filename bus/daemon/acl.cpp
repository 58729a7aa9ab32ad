// Rule files are read once at start and again on SIGHUP; a check walks the
// few rules there are, which costs less than keeping an index up to date.
#include "acl.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "daemon_log.h"
#include "json_ptr.h"

namespace ubusd
{

namespace
{

// A missing key or a value of another type gives an empty list, and entries that are not strings
// are left out, so a malformed list grants less, not more. The strings are copied and outlive the
// parsed document.
std::vector<std::string> string_list(json_object *parent, const char *key)
{
	std::vector<std::string> out;
	json_object *arr;
	if (!json_object_object_get_ex(parent, key, &arr) || !json_object_is_type(arr, json_type_array))
		return out;
	size_t n = json_object_array_length(arr);
	for (size_t i = 0; i < n; i++) {
		json_object *item = json_object_array_get_idx(arr, i);
		if (json_object_is_type(item, json_type_string))
			out.emplace_back(json_object_get_string(item));
	}
	return out;
}

std::string string_member(json_object *parent, const char *key)
{
	json_object *val;
	if (!json_object_object_get_ex(parent, key, &val) || !json_object_is_type(val, json_type_string))
		return {};
	return json_object_get_string(val);
}

bool any_match(const std::vector<std::string> &patterns, const char *name)
{
	return std::any_of(patterns.begin(), patterns.end(),
	                   [name](const std::string &p) { return acl_pattern_match(p, name); });
}

bool read_file(int fd, std::string &out)
{
	char chunk[4096];
	for (;;) {
		ssize_t n = read(fd, chunk, sizeof(chunk));
		if (n < 0)
			return false;
		if (n == 0)
			return true;
		out.append(chunk, (size_t)n);
	}
}

bool trusted(const struct stat &st)
{
	return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool acl_pattern_match(const std::string &pattern, const char *name)
{
	// For "test.*" the size is 6, so the first 5 characters, "test.", are compared: "test.object"
	// matches and "test" does not. A lone "*" compares 0 characters and matches every name.
	if (!pattern.empty() && pattern.back() == '*')
		return strncmp(name, pattern.data(), pattern.size() - 1) == 0;
	return pattern == name;
}

bool acl_rule::applies_to(const peer_identity &who) const
{
	// Either name is enough when a rule gives both. The checks for empty matter because identify
	// leaves a name empty when it cannot be looked up, and such a peer would otherwise match every
	// rule that omits that field.
	if (!user.empty() && user == who.user)
		return true;
	return !group.empty() && group == who.group;
}

bool acl_rules::add_json(const char *text)
{
	json_ptr root(json_tokener_parse(text));
	if (!root || !json_object_is_type(root.get(), json_type_object))
		return false;
	acl_rule rule;
	rule.user = string_member(root.get(), "user");
	rule.group = string_member(root.get(), "group");
	if (rule.user.empty() && rule.group.empty())
		return false;
	rule.publish = string_list(root.get(), "publish");
	json_object *access;
	if (json_object_object_get_ex(root.get(), "access", &access) && json_object_is_type(access, json_type_object)) {
		json_object_object_foreach(access, pattern, grant)
		{
			if (!json_object_is_type(grant, json_type_object))
				continue;
			rule.access.push_back({pattern, string_list(grant, "methods")});
		}
	}
	rules_.push_back(std::move(rule));
	return true;
}

int acl_rules::load_dir(const char *dir)
{
	DIR *d = opendir(dir);
	if (!d)
		return 0;
	std::vector<std::string> names;
	while (dirent *e = readdir(d)) {
		size_t len = strlen(e->d_name);
		if (len > 5 && strcmp(e->d_name + len - 5, ".json") == 0)
			names.emplace_back(e->d_name);
	}
	closedir(d);
	std::sort(names.begin(), names.end());

	int taken = 0;
	for (const auto &name : names) {
		std::string path = std::string(dir) + "/" + name;
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
		if (fd < 0)
			continue;
		struct stat st;
		std::string text;
		bool ok = fstat(fd, &st) == 0 && trusted(st) && read_file(fd, text);
		close(fd);
		if (!ok) {
			daemon_log(LOG_WARNING, "Ignoring access-control file %s: not a root-owned file", path.c_str());
			continue;
		}
		if (!add_json(text.c_str())) {
			daemon_log(LOG_WARNING, "Ignoring access-control file %s: not a valid rule", path.c_str());
			continue;
		}
		taken++;
	}
	return taken;
}

bool acl_rules::may_invoke(const peer_identity &who, const char *object, const char *method) const
{
	if (who.uid == 0)
		return true;
	for (const auto &rule : rules_) {
		if (!rule.applies_to(who))
			continue;
		// Object and method must match within the same access entry; the object of one entry does
		// not combine with the methods of another.
		for (const auto &a : rule.access)
			if (acl_pattern_match(a.object, object) && any_match(a.methods, method))
				return true;
	}
	return false;
}

bool acl_rules::may_publish(const peer_identity &who, const char *object) const
{
	if (who.uid == 0)
		return true;
	return std::any_of(rules_.begin(), rules_.end(), [&](const acl_rule &rule) {
		return rule.applies_to(who) && any_match(rule.publish, object);
	});
}

} // namespace ubusd
