// The baseline: the same echo through the system's D-Bus daemon and libdbus.
#pragma once

#include <sys/types.h>

#include <string>

#include "procs.h"

namespace bench
{

// Starts dbus-daemon listening on socket; -1 when it is not installed.
pid_t start_dbus_daemon(const std::string &dir, const std::string &socket);
pid_t start_dbus_echo_server(const std::string &socket);
caller_setup dbus_caller(const std::string &socket);

} // namespace bench
