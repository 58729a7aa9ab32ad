#include "file_state.h"

const rpc_plugin_ops *rpc_file_ops = nullptr;
blob_attr *rpc_file_args[rpc_file_max_args] = {};
