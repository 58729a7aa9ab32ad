/*
 * Writes the dump reply into the caller's blob buffer, opening nested tables and arrays and
 * closing them from the inside out. For each configured interface it looks up the device in the
 * kernel snapshot, reports the state to the uptime tracker and writes the common fields;
 * addresses, routes and the other live details follow only when the link is up. An interface whose
 * device is unset or unknown still gets its entry. Lists for which there is no data here are
 * written empty, so their keys are present.
 */
#include "interface_dump.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include "blobmsg.h"

namespace
{

// Which address families an interface's protocol speaks. The kernel does
// not say which protocol put an address on a shared device, so an IPv4-only
// and an IPv6-only protocol on one device (wan, wan6) each report only
// their own family.
bool speaks(const interface_config &c, int family)
{
	if (c.proto == "dhcp")
		return family == AF_INET;
	if (c.proto == "dhcpv6")
		return family == AF_INET6;
	return true;
}

void add_address(blob_buf *b, const kernel_address &a)
{
	void *entry = blobmsg_open_table(b, nullptr);
	blobmsg_add_string(b, "address", a.address.c_str());
	blobmsg_add_u32(b, "mask", (uint32_t)a.mask);
	if (!a.ptpaddress.empty())
		blobmsg_add_string(b, "ptpaddress", a.ptpaddress.c_str());
	if (a.has_lifetime) {
		blobmsg_add_u32(b, "preferred", a.preferred);
		blobmsg_add_u32(b, "valid", a.valid);
	}
	blobmsg_close_table(b, entry);
}

// The array is opened and closed even when the link is missing or the protocol does not speak the
// family, so the key stays with an empty list.
void add_addresses(blob_buf *b, const char *name, const interface_config &c, const kernel_link *link, int family)
{
	void *list = blobmsg_open_array(b, name);
	if (link && speaks(c, family))
		for (const auto &a : link->addresses)
			if (a.family == family)
				add_address(b, a);
	blobmsg_close_array(b, list);
}

void add_route(blob_buf *b, const kernel_route &r)
{
	void *entry = blobmsg_open_table(b, nullptr);
	blobmsg_add_string(b, "target", r.target.c_str());
	blobmsg_add_u32(b, "mask", (uint32_t)r.mask);
	blobmsg_add_string(b, "nexthop", r.nexthop.c_str());
	// A metric of 0 is left out of the table, while one of 512 is written.
	if (r.metric)
		blobmsg_add_u32(b, "metric", r.metric);
	if (!r.source.empty())
		blobmsg_add_string(b, "source", r.source.c_str());
	blobmsg_close_table(b, entry);
}

void add_routes(blob_buf *b, const interface_config &c, const kernel_link *link)
{
	void *list = blobmsg_open_array(b, "route");
	if (link)
		for (const auto &r : link->routes)
			if (speaks(c, r.family))
				add_route(b, r);
	blobmsg_close_array(b, list);
}

// In blobmsg, tables and arrays are closed by the same operation, so one close call serves both;
// `array` only selects the type written at the opening.
void add_empty(blob_buf *b, const char *name, bool array)
{
	blobmsg_close_table(b, blobmsg_open_nested(b, name, array));
}

// The parts only an interface that is up carries.
void add_up_state(blob_buf *b, const interface_config &c, const kernel_link *link, int64_t uptime)
{
	blobmsg_add_u64(b, "uptime", (uint64_t)uptime);
	blobmsg_add_string(b, "l3_device", c.device.c_str());
	add_empty(b, "updated", true);
	blobmsg_add_u32(b, "metric", 0);
	blobmsg_add_u32(b, "dns_metric", 0);
	blobmsg_add_u8(b, "delegation", 1);
	add_addresses(b, "ipv4-address", c, link, AF_INET);
	add_addresses(b, "ipv6-address", c, link, AF_INET6);
	add_empty(b, "ipv6-prefix", true);
	add_empty(b, "ipv6-prefix-assignment", true);
	add_routes(b, c, link);
	add_empty(b, "dns-server", true);
	add_empty(b, "dns-search", true);
	add_empty(b, "neighbors", true);
	void *inactive = blobmsg_open_table(b, "inactive");
	for (const char *name : {"ipv4-address", "ipv6-address", "route", "dns-server", "dns-search", "neighbors"})
		add_empty(b, name, true);
	blobmsg_close_table(b, inactive);
}

void add_interface(blob_buf *b, const interface_config &c, const kernel_snapshot &kernel, uptime_tracker &uptimes,
                   int64_t now)
{
	// An empty device name skips the lookup and is handled like a device that the kernel does not
	// have: `link` is null and `up` false.
	auto it = c.device.empty() ? kernel.end() : kernel.find(c.device);
	const kernel_link *link = it == kernel.end() ? nullptr : &it->second;
	bool up = link && link->up;
	// Needed for interfaces that are down as well, because that is what drops the stored start
	// time. Without it the uptime would run on across an outage.
	int64_t uptime = uptimes.seen(c.name, up, now);

	void *entry = blobmsg_open_table(b, nullptr);
	blobmsg_add_string(b, "interface", c.name.c_str());
	blobmsg_add_u8(b, "up", up);
	blobmsg_add_u8(b, "pending", 0);
	// Present but down gives `available` true and `up` false; a missing device gives false for
	// both.
	blobmsg_add_u8(b, "available", link != nullptr);
	blobmsg_add_u8(b, "autostart", c.autostart);
	blobmsg_add_u8(b, "dynamic", 0);
	if (!c.proto.empty())
		blobmsg_add_string(b, "proto", c.proto.c_str());
	if (!c.device.empty())
		blobmsg_add_string(b, "device", c.device.c_str());
	if (up)
		add_up_state(b, c, link, uptime);
	add_empty(b, "data", false);
	blobmsg_close_table(b, entry);
}

} // namespace

// Building a reply also updates `uptimes`, so it is not a pure read: an interface's uptime starts
// with the first dump that finds it up.
int build_interface_dump(blob_buf *b, const std::vector<interface_config> &configs, const kernel_snapshot &kernel,
                         uptime_tracker &uptimes, int64_t now)
{
	void *list = blobmsg_open_array(b, "interface");
	if (!list)
		return -ENOMEM;
	for (const auto &c : configs)
		add_interface(b, c, kernel, uptimes, now);
	blobmsg_close_array(b, list);
	return 0;
}
