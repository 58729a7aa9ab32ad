// The bus under test: ubusd, an echo server on libubus, its callers, and
// the daemon's memory with idle clients.
#pragma once

#include <sys/types.h>

#include <string>

#include "procs.h"

namespace bench
{

pid_t start_ubusd(const std::string &bin_dir, const std::string &socket);
pid_t start_ubus_echo_server(const std::string &socket);
caller_setup ubus_caller(const std::string &socket);
// Connects `clients` idle clients each publishing one object, from one
// child process that stays until stopped; returns its pid.
pid_t start_idle_ubus_clients(const std::string &socket, int clients);

} // namespace bench
