// The server's one connection to the bus, made when first needed and made
// again after the bus daemon went away, so the web server can start before
// the bus and outlive a restart of it.
//
// Object ids are remembered per connection, so that a gateway call costs
// no look-up once its object is known: `session` is looked up once, other
// objects once each until the cache is full (then it starts afresh). An id
// that the bus no longer knows is dropped by the caller (bus_link_forget).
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
// The id of an object by its exact name, from the cache or asked of the
// bus daemon (which blocks for its answer, so never from inside a
// callback of the library). False when the bus has no such object.
bool bus_link_lookup(bus_link *link, const std::string &name, uint32_t &id);
// Whether the cache holds name; a look-up of it would not block.
bool bus_link_knows(const bus_link *link, const std::string &name);
void bus_link_forget(bus_link *link, const std::string &name);
void bus_link_done(bus_link *link);
