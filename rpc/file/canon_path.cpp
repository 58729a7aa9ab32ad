// Canonical paths, in one left-to-right pass over the input. Runs of "/"
// collapse, "/." disappears, "/.." steps back over the last name written.
// A name that merely starts with dots (".hidden", "..b", "...") is a name.
#include "canon_path.h"

#include <cstdlib>
#include <cstring>

char *rpc_file_canon = nullptr;

// True when in[0] ends a path component: end of input or "/".
static bool component_end(const char *in)
{
	return *in == '\0' || *in == '/';
}

// Position of the last "/" among out[0..len), or 0 when there is none.
static size_t last_slash(const char *out, size_t len)
{
	while (len > 0) {
		if (out[--len] == '/')
			return len;
	}
	return 0;
}

size_t rpc_file_canon_into(const char *in, char *out)
{
	size_t len = 0;

	while (*in) {
		if (in[0] == '/' && in[1] == '/') {
			in += 1;
		} else if (in[0] == '/' && in[1] == '.' && component_end(in + 2)) {
			in += 2;
		} else if (in[0] == '/' && in[1] == '.' && in[2] == '.' && component_end(in + 3)) {
			len = last_slash(out, len);
			in += 3;
		} else {
			out[len++] = *in++;
		}
	}

	if (len > 1 && out[len - 1] == '/')
		len--;
	else if (len == 0)
		out[len++] = '/';
	out[len] = '\0';
	return len;
}

char *rpc_file_canon_path(const char *path)
{
	if (!path || !*path)
		return nullptr;

	free(rpc_file_canon);
	rpc_file_canon = strdup(path);
	if (!rpc_file_canon)
		return nullptr;

	rpc_file_canon_into(rpc_file_canon, rpc_file_canon);
	return rpc_file_canon;
}
