/*
 * Answers `dump` by rereading the configuration and the kernel state, building the reply in a
 * temporary buffer and sending it. Between calls only the configuration directory and the uptime
 * tracker persist, as file-level state. Registration stores the directory before it publishes the
 * object, since the handler depends on it.
 */
#include "interface_object.h"

#include <ctime>

#include "interface_dump.h"
#include "libubus.h"

namespace
{

// Only the pointer is kept, so the string must outlive the registered object; an argument from the
// command line does.
const char *config_dir;
uptime_tracker uptimes;

int64_t monotonic_seconds()
{
	// The monotonic clock does not jump when the wall clock is set, so uptimes stay consistent.
	timespec ts{};
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec;
}

struct reply_buffer {
	blob_buf b{};
	reply_buffer()
	{
		blob_buf_init(&b, 0);
	}
	~reply_buffer()
	{
		blob_buf_free(&b);
	}
};

// Never fails: an unreadable configuration lists no interfaces, an
// unreadable kernel state shows every device as missing.
int dump_interfaces(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	std::vector<interface_config> configs;
	read_interface_configs(config_dir, configs);
	kernel_snapshot kernel;
	read_kernel_snapshot(kernel);

	reply_buffer reply;
	build_interface_dump(&reply.b, configs, kernel, uptimes, monotonic_seconds());
	ubus_send_reply(ctx, req, reply.b.head);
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
