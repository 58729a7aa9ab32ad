// Loading a package: its file, then its staged changes on top.
#pragma once

#include "uci.h"

#include <string>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// Loads from fd, the package file under a lock the caller holds, and
// replaces any package of that name in the context.
int load_locked(uci_context *ctx, const char *name, int fd, uci_package **out);

// Neither the file behind fd nor the delta file moved since p was loaded.
bool package_is_fresh(const uci_context *ctx, const uci_package *p, int fd);

void stamp_delta(uci_stamp &stamp, int delta_fd);

} // namespace uci_core
