// Plug-ins: executable ones from /usr/libexec/rpcd first, then the shared
// objects of /usr/lib/rpcd. A plug-in that cannot be loaded or whose
// initialisation fails is left out and the daemon goes on without it.
#pragma once

#include "rpcd/plugin.h"

struct rpc_plugin_dirs {
	const char *exec_dir = "/usr/libexec/rpcd";
	const char *shared_dir = "/usr/lib/rpcd";
};

// The operations record handed to every shared plug-in.
const rpc_plugin_ops *rpc_plugin_api_ops();

// Loads one shared object: 0 or the init status; 9 when it cannot be
// opened, 4 when it has no `rpc_plugin` record.
int rpc_plugin_register_library(ubus_context *ctx, const char *path);

// Loads every plug-in; the statuses OR-ed together.
int rpc_plugin_api_init(ubus_context *ctx, const rpc_plugin_dirs &dirs = {});
