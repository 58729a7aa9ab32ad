// The web interface's back-end object `luci-rpc`, a shared plug-in of
// rpcd. It answers from files that other parts of the system own and never
// changes them.
#include "board_json.h"

#include <libubus.h>
#include <rpcd/plugin.h>

namespace
{

const char *board_json_path = "/etc/board.json";

int handle_get_board_json(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	message_buf reply;
	int status = rpc_luci_board_json(board_json_path, reply);
	if (status == UBUS_STATUS_OK)
		ubus_send_reply(ctx, req, reply.head());
	return status;
}

const ubus_method luci_rpc_methods[] = {
        {"getBoardJSON", handle_get_board_json, 0, 0, nullptr, 0},
};

ubus_object_type luci_rpc_type = [] {
	ubus_object_type t{};
	t.name = "luci-rpc";
	t.methods = luci_rpc_methods;
	t.n_methods = sizeof(luci_rpc_methods) / sizeof(luci_rpc_methods[0]);
	return t;
}();

ubus_object luci_rpc_object = [] {
	ubus_object o{};
	o.name = "luci-rpc";
	o.type = &luci_rpc_type;
	o.methods = luci_rpc_methods;
	o.n_methods = sizeof(luci_rpc_methods) / sizeof(luci_rpc_methods[0]);
	return o;
}();

int luci_rpc_init(const rpc_plugin_ops *, ubus_context *ctx)
{
	return ubus_add_object(ctx, &luci_rpc_object);
}

} // namespace

extern "C" {
RPC_PLUGIN_EXPORT struct rpc_plugin rpc_plugin = {{nullptr, nullptr}, luci_rpc_init};
}
