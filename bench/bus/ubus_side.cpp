/*
 * Runs the echo exchange over libubus and launches the ubusd that carries it. The server, each
 * caller and the group of idle clients connect after their fork, so every process has its own
 * connections. The daemon has to be listening first, and the "bench" object has to be published
 * before a caller looks up its id. The echo object and the idle ones share one type and method
 * table.
 */
#include "ubus_side.h"

#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "libubus.h"
#include "message_buf.h"

namespace bench
{

namespace
{

// One reply buffer for the server's life, emptied for each call.
message_buf reply{0};

int echo(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	if (reply.reset(0) < 0)
		return UBUS_STATUS_UNKNOWN_ERROR;
	blob_attr *pos;
	size_t rem;
	blobmsg_for_each_attr(pos, msg, rem) blobmsg_add_blob(reply.get(), pos);
	ubus_send_reply(ctx, req, reply.head());
	return 0;
}

const blobmsg_policy echo_policy[] = {{"text", BLOBMSG_TYPE_STRING}};
const ubus_method echo_methods[] = {UBUS_METHOD("echo", echo, echo_policy)};
ubus_object_type echo_type = UBUS_OBJECT_TYPE("bench-echo", echo_methods);

// The name is kept as a pointer, so the caller's string must outlive the object.
ubus_object make_object(const char *name)
{
	return {{}, name, 0, nullptr, &echo_type, nullptr, false, echo_methods, (int)ARRAY_SIZE(echo_methods)};
}

} // namespace

pid_t start_ubusd(const std::string &bin_dir, const std::string &socket)
{
	unlink(socket.c_str());
	// The daemon gives up root for an account; on a build host that is
	// whoever runs the bench.
	passwd *pw = getpwuid(getuid());
	pid_t pid = spawn({bin_dir + "/ubusd", "-s", socket, "-A", "/nonexistent", "-u", pw ? pw->pw_name : "root"});
	return wait_for_listener(socket) ? pid : -1;
}

pid_t start_ubus_echo_server(const std::string &socket)
{
	ubus_context *ctx = nullptr;
	return start_when_ready(
	        [&]() {
		        if (uloop_init() < 0 || !(ctx = ubus_connect(socket.c_str())))
			        return false;
		        ubus_add_uloop(ctx);
		        // Static, because the object stays registered and is used by the serve step after
		        // this function has returned.
		        static ubus_object obj = make_object("bench");
		        return ubus_add_object(ctx, &obj) == 0;
	        },
	        [&]() {
		        uloop_run();
		        ubus_free(ctx);
		        return 0;
	        });
}

caller_setup ubus_caller(const std::string &socket)
{
	return [socket]() -> round_trip {
		ubus_context *ctx = ubus_connect(socket.c_str());
		uint32_t id;
		if (!ctx || ubus_lookup_id(ctx, "bench", &id) != 0)
			return nullptr;
		// The message is built once, so a timed trip holds only the invoke. Shared ownership keeps
		// it alive as long as any copy of the returned function.
		auto args = std::make_shared<message_buf>();
		if (args->status() < 0)
			return nullptr;
		blobmsg_add_string(args->get(), "text", "ping-pong");
		return [ctx, id, args]() {
			return ubus_invoke(ctx, id, "echo", args->head(), nullptr, nullptr, 5000) == 0;
		};
	};
}

pid_t start_idle_ubus_clients(const std::string &socket, int clients)
{
	return start_when_ready(
	        [&]() {
		        static std::vector<std::string> names;
		        static std::vector<ubus_object> objects;
		        // Registered objects are linked to their context, and each holds a pointer into
		        // its name, so neither vector may move its elements. Reserving all the room first
		        // prevents that: with 100 clients, the 100 pushes cause no reallocation.
		        names.reserve((size_t)clients);
		        objects.reserve((size_t)clients);
		        // The contexts are kept open, never freed: the child only waits
		        // until it is stopped.
		        for (int i = 0; i < clients; i++) {
			        ubus_context *ctx = ubus_connect(socket.c_str());
			        names.push_back("idle." + std::to_string(i));
			        objects.push_back(make_object(names.back().c_str()));
			        if (!ctx || ubus_add_object(ctx, &objects.back()) != 0)
				        return false;
		        }
		        return true;
	        },
	        []() {
		        // SIGTERM's default action ends the child here; pause would return only after a
		        // signal handler had run.
		        pause();
		        return 0;
	        });
}

} // namespace bench
