// The search runs whenever the command is no regular file, whatever it
// holds: a command with slashes is tried under every entry too, and the
// doubled slashes that gives are folded away by the canonicalisation that
// follows.
#include "exec_lookup.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

static const char default_search_path[] = "/bin:/usr/bin:/sbin:/usr/sbin";

static bool is_regular_file(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

const char *rpc_file_find_program(const char *command, const char *search_path,
                                  char (&candidate)[rpc_file_candidate_size])
{
	if (is_regular_file(command))
		return command;

	const char *entry = search_path ? search_path : default_search_path;
	size_t command_len = strlen(command);
	for (;;) {
		const char *colon = strchr(entry, ':');
		size_t entry_len = colon ? size_t(colon - entry) : strlen(entry);
		if (entry_len + command_len + 2 > sizeof(candidate))
			return nullptr;

		snprintf(candidate, sizeof(candidate), "%.*s/%s", int(entry_len), entry, command);
		if (is_regular_file(candidate))
			return candidate;
		if (!colon)
			return nullptr;
		entry = colon + 1;
	}
}
