#include "interface_object.h"

#include "interface_dump.h"
#include "libubus.h"
#include "message_buf.h"
#include "mono_clock.h"

namespace
{

// Only the pointer is kept, so the string must outlive the registered object; an argument from the
// command line does.
const char *config_dir;
uptime_tracker uptimes;

// Never fails: an unreadable configuration lists no interfaces, an
// unreadable kernel state shows every device as missing.
int dump_interfaces(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	std::vector<interface_config> configs;
	read_interface_configs(config_dir, configs);
	kernel_snapshot kernel;
	read_kernel_snapshot(kernel);

	message_buf reply(0);
	if (reply.status() < 0)
		return UBUS_STATUS_UNKNOWN_ERROR;
	build_interface_dump(reply.get(), configs, kernel, uptimes, monotonic_now().tv_sec);
	ubus_send_reply(ctx, req, reply.head());
	return UBUS_STATUS_OK;
}

const ubus_method interface_methods[] = {
        UBUS_METHOD_NOARG("dump", dump_interfaces),
};

ubus_object_type interface_type = UBUS_OBJECT_TYPE("netifd_iface", interface_methods);

ubus_object interface_object = {
        .list = {},
        .name = "network.interface",
        .id = 0,
        .path = nullptr,
        .type = &interface_type,
        .subscribe_cb = nullptr,
        .has_subscribers = false,
        .methods = interface_methods,
        .n_methods = (int)ARRAY_SIZE(interface_methods),
};

} // namespace

int interface_object_register(ubus_context *ctx, const char *confdir)
{
	config_dir = confdir;
	return ubus_add_object(ctx, &interface_object);
}
