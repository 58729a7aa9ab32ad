// Lexical clean-up of the paths that callers name. The file system is never
// consulted: access rules are matched against what the caller asked for,
// with "." and ".." folded away so that "/etc/../root" cannot slip past a
// rule on "/etc/*".
#pragma once

#include <cstddef>

// The last canonical path, owned here; each rpc_file_canon_path replaces it.
extern char *rpc_file_canon;

// Canonicalises the non-empty `in` into `out`, which must hold strlen(in) + 1
// bytes (the result is never longer than the input; `out` may equal `in`).
// Returns the length of the result.
size_t rpc_file_canon_into(const char *in, char *out);

// Canonical form of `path`, held in rpc_file_canon; none for a missing or
// empty path or when no memory is left.
char *rpc_file_canon_path(const char *path);
