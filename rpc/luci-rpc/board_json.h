// The board description as a reply: the members of the JSON object in the
// file, in its order.
#pragma once

#include <message_buf.h>

// Fills the empty `reply`. 0, or 9 ("Unknown error") when the file is
// missing, does not parse or is not a JSON object, or `reply` has no
// storage.
int rpc_luci_board_json(const char *path, message_buf &reply);
