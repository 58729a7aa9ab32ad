/*
 * Runs the echo exchange over libdbus, with a dbus-daemon launched from a configuration written on
 * the spot. The steps depend on one another: the daemon must be listening before the server child
 * connects, and the server must own its bus name before a caller sends to it. Server and callers
 * connect through the same helper, each in its own forked process.
 */
#include "dbus_side.h"

#include <unistd.h>

#include <fstream>

#include <dbus/dbus.h>

namespace bench
{

namespace
{

const char *const service = "org.tarsinu.BenchEcho";
const char *const object_path = "/bench";
const char *const interface = "org.tarsinu.Bench";

DBusConnection *connect_bus(const std::string &socket)
{
	DBusError err;
	dbus_error_init(&err);
	std::string address = "unix:path=" + socket;
	DBusConnection *conn = dbus_connection_open_private(address.c_str(), &err);
	// A private connection is not registered by libdbus on its own, and the bus expects the
	// registration before any other message.
	if (!conn || !dbus_bus_register(conn, &err)) {
		dbus_error_free(&err);
		return nullptr;
	}
	return conn;
}

void answer(DBusConnection *conn, DBusMessage *msg)
{
	if (!dbus_message_is_method_call(msg, interface, "Echo"))
		return;
	// The empty default keeps the reply valid when the call carries no string.
	const char *text = "";
	dbus_message_get_args(msg, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
	DBusMessage *reply = dbus_message_new_method_return(msg);
	dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
	// The outgoing queue holds its own reference to the reply, so ours can be dropped at once.
	dbus_connection_send(conn, reply, nullptr);
	dbus_message_unref(reply);
}

} // namespace

pid_t start_dbus_daemon(const std::string &dir, const std::string &socket)
{
	const char *daemon = "/usr/bin/dbus-daemon";
	if (access(daemon, X_OK) != 0)
		return -1;
	std::string config = dir + "/dbus-bench.conf";
	// The temporary stream is closed at the end of this statement, so the file is complete before
	// the daemon is spawned to read it.
	std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
	                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
	                         "<busconfig>\n"
	                         "  <type>session</type>\n"
	                         "  <listen>unix:path="
	                      << socket
	                      << "</listen>\n"
	                         "  <auth>EXTERNAL</auth>\n"
	                         "  <policy context=\"default\">\n"
	                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
	                         "    <allow eavesdrop=\"true\"/>\n"
	                         "    <allow own=\"*\"/>\n"
	                         "    <allow user=\"*\"/>\n"
	                         "  </policy>\n"
	                         "</busconfig>\n";
	unlink(socket.c_str());
	// With --nofork the daemon stays in the spawned process, so this pid is the one to stop.
	pid_t pid = spawn({daemon, "--config-file=" + config, "--nofork", "--nopidfile"}, true);
	return wait_for_listener(socket) ? pid : -1;
}

pid_t start_dbus_echo_server(const std::string &socket)
{
	DBusConnection *conn = nullptr;
	return start_when_ready(
	        [&]() {
		        conn = connect_bus(socket);
		        return conn && dbus_bus_request_name(conn, service, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) ==
		                               DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
	        },
	        [&]() {
		        // The wait is for socket traffic, not for messages already queued, so the inner
		        // loop empties the queue before each new wait. A disconnection makes the call
		        // return false, which ends the child.
		        while (dbus_connection_read_write(conn, -1)) {
			        while (DBusMessage *msg = dbus_connection_pop_message(conn)) {
				        answer(conn, msg);
				        dbus_message_unref(msg);
			        }
		        }
		        return 0;
	        });
}

caller_setup dbus_caller(const std::string &socket)
{
	return [socket]() -> round_trip {
		DBusConnection *conn = connect_bus(socket);
		if (!conn)
			return nullptr;
		return [conn]() {
			DBusMessage *msg = dbus_message_new_method_call(service, object_path, interface, "Echo");
			const char *text = "ping-pong";
			dbus_message_append_args(msg, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
			DBusMessage *reply = dbus_connection_send_with_reply_and_block(conn, msg, 5000, nullptr);
			dbus_message_unref(msg);
			if (!reply)
				return false;
			bool ok = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
			dbus_message_unref(reply);
			return ok;
		};
	};
}

} // namespace bench
