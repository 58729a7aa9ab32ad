// Module-wide state of the file object. The daemon runs every call to the
// end on its one loop thread, so the methods share one argument table;
// nothing in it survives from one call to the next. Each reply is a buffer
// of the method that sends it, freed on every way out of the method.
#pragma once

#include <blob.h>

struct rpc_plugin_ops;

// Most argument entries of any method's policy.
constexpr int rpc_file_max_args = 6;

// The daemon's operations record, stored at start-up.
extern const rpc_plugin_ops *rpc_file_ops;
// Arguments of the call being handled, filled by rpc_file_prepare_path.
extern blob_attr *rpc_file_args[rpc_file_max_args];
