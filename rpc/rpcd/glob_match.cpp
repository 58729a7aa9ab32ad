#include "glob_match.h"

#include <fnmatch.h>

// Without FNM_PATHNAME a "/" is an ordinary character to "*" and "?"; with
// FNM_NOESCAPE a backslash stands for itself.
bool rpc_glob_match(const char *pattern, const char *text)
{
	return fnmatch(pattern, text, FNM_NOESCAPE) == 0;
}
