// A session granted only command lines is matched against one flat text:
// the program and its string parameters joined by single spaces, nothing
// quoted. Rules are written against that text ("/sbin/ip -[46] route show").
#include "exec_check.h"

#include <cstdio>
#include <cstring>

#include <blobmsg.h>

// Appends `text` (after `sep`) at line[*len]; false when it does not fit.
static bool append(char (&line)[rpc_file_cmdline_size], size_t *len, const char *sep, const char *text)
{
	int n = snprintf(line + *len, sizeof(line) - *len, "%s%s", sep, text);
	if (n < 0 || size_t(n) >= sizeof(line) - *len)
		return false;
	*len += size_t(n);
	return true;
}

bool rpc_file_build_cmdline(const char *program, const blob_attr *params, char (&line)[rpc_file_cmdline_size])
{
	size_t len = 0;
	if (!append(line, &len, "", program))
		return false;

	int count = 0;
	const blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, params, rem)
	{
		if (blobmsg_type(cur) != BLOBMSG_TYPE_STRING)
			continue;
		if (++count > rpc_file_cmdline_max_params)
			return false;
		if (!append(line, &len, " ", blobmsg_get_string(cur)))
			return false;
	}
	return true;
}

// Names that the C library itself ignores when it runs a privileged
// program, for the same reason.
static const char *const refused_names[] = {
        "GCONV_PATH", "GETCONF_DIR", "GLIBC_TUNABLES",   "HOSTALIASES", "LOCALDOMAIN", "LOCPATH",
        "NIS_PATH",   "NLSPATH",     "RESOLV_HOST_CONF", "RES_OPTIONS", "TMPDIR",      "TZDIR",
};

// Whole families: the dynamic loader's and the allocator's tuning knobs.
static const char *const refused_prefixes[] = {"LD_", "MALLOC_"};

bool rpc_file_env_name_refused(const char *name)
{
	for (const char *prefix : refused_prefixes) {
		if (strncmp(name, prefix, strlen(prefix)) == 0)
			return true;
	}
	for (const char *refused : refused_names) {
		if (strcmp(name, refused) == 0)
			return true;
	}
	return false;
}

bool rpc_file_env_refused(const blob_attr *env)
{
	const blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, env, rem)
	{
		if (blobmsg_type(cur) == BLOBMSG_TYPE_STRING && rpc_file_env_name_refused(blobmsg_name(cur)))
			return true;
	}
	return false;
}
