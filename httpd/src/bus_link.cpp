/*
 * Keeps one bus connection that is opened on demand and replaced after a loss. When the library
 * reports the loss, the context is parked and the ids dropped, a zero timer frees it later, and
 * the next bus_link_get connects anew. bus_link_init must come first, since the loss callback
 * finds the link through the pointer set there.
 */
#include "bus_link.h"

#include "daemon_log.h"

namespace
{

// The library's connection-lost callback carries only the context; there
// is one link per process.
bus_link *the_link;

void on_lost(ubus_context *ctx)
{
	bus_link *link = the_link;
	if (!link || link->ctx != ctx)
		return;
	daemon_log(LOG_WARNING, "Lost the connection to the bus");
	link->ctx = nullptr;
	link->ids.clear();
	// A second loss can come before the timer has run; the slot holds one context, so the older is
	// freed first.
	if (link->lost)
		ubus_free(link->lost);
	link->lost = ctx;
	link->reap.set(0);
}

} // namespace

void bus_link::on_reap()
{
	ubus_free(lost);
	lost = nullptr;
}

void bus_link_init(bus_link *link, const std::string &socket)
{
	link->socket = socket;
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

bool bus_link_cached(const bus_link *link, const std::string &name, uint32_t &id)
{
	auto it = link->ids.find(name);
	if (it == link->ids.end())
		return false;
	id = it->second;
	return true;
}

void bus_link_remember(bus_link *link, const ubus_context *ctx, const std::string &name, uint32_t id)
{
	if (!ctx || ctx != link->ctx)
		return;
	// The check precedes the insert, so the map never exceeds the limit.
	if (link->ids.size() >= bus_link_cache_max)
		link->ids.clear();
	link->ids.insert_or_assign(name, id);
}

void bus_link_forget(bus_link *link, const std::string &name)
{
	link->ids.erase(name);
}

void bus_link_done(bus_link *link)
{
	link->ids.clear();
	link->reap.cancel();
	ubus_free(link->lost);
	ubus_free(link->ctx);
	link->lost = link->ctx = nullptr;
	the_link = nullptr;
}
