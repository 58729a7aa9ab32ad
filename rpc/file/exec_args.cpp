#include "exec_args.h"

#include <cstring>

#include <blobmsg.h>

bool rpc_file_build_argv(const char *program, blob_attr *params, rpc_file_argv &argv)
{
	int argc = 0;
	argv[argc++] = program;

	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, params, rem)
	{
		if (blobmsg_type(cur) != BLOBMSG_TYPE_STRING)
			continue;
		if (argc > rpc_file_max_child_params)
			return false;
		argv[argc++] = blobmsg_get_string(cur);
	}
	argv[argc] = nullptr;
	return true;
}

// The entry of `entries` that sets `name`, or none.
static std::string *entry_of(std::vector<std::string> &entries, const char *name, size_t name_len)
{
	for (auto &e : entries)
		if (e.size() > name_len && e[name_len] == '=' && e.compare(0, name_len, name) == 0)
			return &e;
	return nullptr;
}

std::vector<std::string> rpc_file_env_entries(blob_attr *env)
{
	std::vector<std::string> entries;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, env, rem)
	{
		const char *name = blobmsg_name(cur);
		if (blobmsg_type(cur) != BLOBMSG_TYPE_STRING || !name[0] || strchr(name, '='))
			continue;
		std::string entry = std::string(name) + "=" + blobmsg_get_string(cur);
		if (std::string *earlier = entry_of(entries, name, strlen(name)))
			*earlier = std::move(entry);
		else
			entries.push_back(std::move(entry));
	}
	return entries;
}
