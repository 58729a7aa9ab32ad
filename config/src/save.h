#pragma once

#include "uci.h"

#include <string_view>

int ensure_savedir(uci_context *ctx);
// Appends records to the package's delta file; with a stamp, keeps it
// current when the file had not moved since the stamp was taken.
int append_to_delta(uci_context *ctx, const char *name, std::string_view records, uci_stamp *stamp);
