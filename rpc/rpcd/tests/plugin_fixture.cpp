// A plug-in for the loader's tests: its init keeps the operations record it
// was handed and fails with a status the test can recognise.
#include <rpcd/plugin.h>

extern "C" {
RPC_PLUGIN_EXPORT const rpc_plugin_ops *fixture_ops = nullptr;
}

static int fixture_init(const rpc_plugin_ops *ops, ubus_context *)
{
	fixture_ops = ops;
	return 7;
}

extern "C" {
RPC_PLUGIN_EXPORT struct rpc_plugin rpc_plugin = {{nullptr, nullptr}, fixture_init};
}
