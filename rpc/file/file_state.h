// Module-wide state of the file object. The daemon runs every call to the
// end on its one loop thread, so the methods share one reply buffer and one
// argument table; nothing in them survives from one call to the next.
#pragma once

#include <blob.h>

struct rpc_plugin_ops;

// Most argument entries of any method's policy.
constexpr int rpc_file_max_args = 6;

// The daemon's operations record, stored at start-up.
extern const rpc_plugin_ops *rpc_file_ops;
// The one reply buffer: initialised, filled, sent and freed within a call.
extern blob_buf rpc_file_buf;
// Arguments of the call being handled, filled by rpc_file_prepare_path.
extern blob_attr *rpc_file_args[rpc_file_max_args];
