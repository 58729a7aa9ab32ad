// The server's one connection to the bus, made when first needed and made
// again after the bus daemon went away, so the web server can start before
// the bus and outlive a restart of it.
#pragma once

#include <string>

#include "libubus.h"

struct bus_link {
	std::string socket; // empty: the default
	ubus_context *ctx = nullptr;
	ubus_context *lost = nullptr; // freed from a timer, outside the library's callbacks
	uloop_timeout reap{};
};

void bus_link_init(bus_link *link, const std::string &socket);
// The connection, connecting first when there is none; nullptr when the
// bus cannot be reached.
ubus_context *bus_link_get(bus_link *link);
void bus_link_done(bus_link *link);
