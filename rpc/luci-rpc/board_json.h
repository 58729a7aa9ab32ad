// The board description as a reply: the members of the JSON object in the
// file, in its order.
#pragma once

#include <blob.h>

// Initialises `reply` and fills it. 0, or 9 ("Unknown error") when the
// file is missing, does not parse or is not a JSON object. The caller frees
// `reply` either way.
int rpc_luci_board_json(const char *path, blob_buf &reply);
