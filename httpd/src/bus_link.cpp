#include "bus_link.h"

#include <cstdio>

namespace
{

// The library's connection-lost callback carries only the context; there
// is one link per process.
bus_link *the_link;

void on_reap(uloop_timeout *t)
{
	bus_link *link = container_of(t, bus_link, reap);
	ubus_free(link->lost);
	link->lost = nullptr;
}

void on_lost(ubus_context *ctx)
{
	bus_link *link = the_link;
	if (!link || link->ctx != ctx)
		return;
	fprintf(stderr, "Lost the connection to the bus\n");
	link->ctx = nullptr;
	link->ids.clear();
	if (link->lost)
		ubus_free(link->lost);
	link->lost = ctx;
	uloop_timeout_set(&link->reap, 0);
}

} // namespace

void bus_link_init(bus_link *link, const std::string &socket)
{
	link->socket = socket;
	link->reap.cb = on_reap;
	the_link = link;
}

ubus_context *bus_link_get(bus_link *link)
{
	if (link->ctx)
		return link->ctx;
	link->ctx = ubus_connect(link->socket.empty() ? nullptr : link->socket.c_str());
	if (!link->ctx)
		return nullptr;
	ubus_add_uloop(link->ctx);
	ubus_set_connection_lost(link->ctx, on_lost);
	return link->ctx;
}

bool bus_link_lookup(bus_link *link, const std::string &name, uint32_t &id)
{
	auto it = link->ids.find(name);
	if (it != link->ids.end()) {
		id = it->second;
		return true;
	}
	ubus_context *ctx = bus_link_get(link);
	if (!ctx || ubus_lookup_id(ctx, name.c_str(), &id) != UBUS_STATUS_OK)
		return false;
	if (link->ids.size() >= bus_link_cache_max)
		link->ids.clear();
	link->ids.emplace(name, id);
	return true;
}

bool bus_link_knows(const bus_link *link, const std::string &name)
{
	return link->ids.count(name) != 0;
}

void bus_link_forget(bus_link *link, const std::string &name)
{
	link->ids.erase(name);
}

void bus_link_done(bus_link *link)
{
	link->ids.clear();
	uloop_timeout_cancel(&link->reap);
	ubus_free(link->lost);
	ubus_free(link->ctx);
	link->lost = link->ctx = nullptr;
	the_link = nullptr;
}
