// Access-control patterns are shell globs without escapes: "*" and "?" also
// match "/", a bracket expression matches one of its characters, and a
// backslash is an ordinary character.
#pragma once

bool rpc_glob_match(const char *pattern, const char *text);
