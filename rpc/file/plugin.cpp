// The plug-in record that rpcd looks up, and the bus object it registers.
#include <libubus.h>
#include <rpcd/plugin.h>

#include "file_state.h"
#include "methods.h"
#include "policies.h"

// Each handler parses its message again with the policy named here, so the two must be changed
// together; list, stat, md5 and remove share one.
static ubus_method rpc_file_methods[] = {
        UBUS_METHOD("read", rpc_file_read, rpc_file_read_policy),
        UBUS_METHOD("write", rpc_file_write, rpc_file_write_policy),
        UBUS_METHOD("list", rpc_file_list, rpc_file_path_policy),
        UBUS_METHOD("stat", rpc_file_stat, rpc_file_path_policy),
        UBUS_METHOD("md5", rpc_file_md5, rpc_file_path_policy),
        UBUS_METHOD("remove", rpc_file_remove, rpc_file_path_policy),
        UBUS_METHOD("exec", rpc_file_exec, rpc_file_exec_policy),
};

static ubus_object_type rpc_file_type = UBUS_OBJECT_TYPE("luci-rpc-file", rpc_file_methods);

// The object's name is also the access-control scope that its methods check.
static ubus_object rpc_file_object = {
        .list = {},
        .name = "file",
        .id = 0,
        .path = nullptr,
        .type = &rpc_file_type,
        .subscribe_cb = nullptr,
        .has_subscribers = false,
        .methods = rpc_file_methods,
        .n_methods = int(ARRAY_SIZE(rpc_file_methods)),
};

static int rpc_file_init(const rpc_plugin_ops *ops, ubus_context *ctx)
{
	// Stored before the object goes on the bus, because exec reads its time-out through this
	// pointer.
	rpc_file_ops = ops;
	// A failed registration goes back to rpcd as the non-zero result of init.
	return ubus_add_object(ctx, &rpc_file_object);
}

extern "C" {
// Filled by position: first the list node, left empty for rpcd to link, then the init function.
RPC_PLUGIN_EXPORT struct rpc_plugin rpc_plugin = {{nullptr, nullptr}, rpc_file_init};
}
