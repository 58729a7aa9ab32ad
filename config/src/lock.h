// The package lock: flock(2) on the package file itself, so that every
// writer of the file, whatever directory its staged changes live in, meets
// the same lock. A commit renames a new inode over the path; a process
// that waited on the old inode sees that and locks the new one instead.
#pragma once

#include "uci.h"
#include "unique_fd.h"

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// how is LOCK_SH or LOCK_EX. A missing package, or a path that is not a
// regular file, is UCI_ERR_NOTFOUND.
int lock_package_file(uci_context *ctx, const char *name, int how, unique_fd &fd);

// The descriptor of a lock this context holds on the package, or -1.
int held_lock_fd(const uci_context *ctx, const char *name);

} // namespace uci_core
