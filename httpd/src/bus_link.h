// The server's one connection to the bus, made when first needed and made
// again after the bus daemon went away, so the web server can start before
// the bus and outlive a restart of it.
//
// Object ids are remembered per connection, so that a gateway call costs
// no look-up once its object is known: `session` is looked up once, other
// objects once each until the cache is full (then it starts afresh). The
// callers look ids up without blocking and hand them in (bus_link_remember);
// an id that the bus no longer knows is dropped by them (bus_link_forget).
#pragma once

#include <string>
#include <unordered_map>

#include "libubus.h"
#include "loop_watch.h"

// Object ids remembered at most.
constexpr size_t bus_link_cache_max = 256;

struct bus_link {
	std::string socket; // empty: the default
	ubus_context *ctx = nullptr;
	ubus_context *lost = nullptr; // freed from a timer, outside the library's callbacks
	timer_watch<bus_link> reap{this, &bus_link::on_reap};
	std::unordered_map<std::string, uint32_t> ids; // of the current connection

	void on_reap();
};

void bus_link_init(bus_link *link, const std::string &socket);
// The connection, connecting first when there is none; nullptr when the
// bus cannot be reached.
ubus_context *bus_link_get(bus_link *link);
// The remembered id of an object by its exact name; false when there is
// none, and the caller asks the bus.
bool bus_link_cached(const bus_link *link, const std::string &name, uint32_t &id);
// Remembers an id found through ctx, unless that connection is gone since.
void bus_link_remember(bus_link *link, const ubus_context *ctx, const std::string &name, uint32_t id);
void bus_link_forget(bus_link *link, const std::string &name);
void bus_link_done(bus_link *link);
