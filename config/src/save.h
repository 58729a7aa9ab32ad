#pragma once

#include "uci.h"

#include <string_view>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

int ensure_savedir(uci_context *ctx);
// The delta directory, when it exists, must be a directory of our own that
// nobody else can write: it sits in a world-writable /tmp, and whatever is
// staged there goes into the package files at the next commit. Loading
// ignores any other; staging into it fails.
int check_savedir(uci_context *ctx);
// Appends records to the package's delta file; with a stamp, keeps it
// current when the file had not moved since the stamp was taken.
int append_to_delta(uci_context *ctx, const char *name, std::string_view records, uci_stamp *stamp);

} // namespace uci_core
