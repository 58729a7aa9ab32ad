/*
 * Loads links, addresses and routes over one netlink socket into libnl caches and folds them into
 * a map keyed by device name. Addresses and routes carry only an interface index, which the link
 * cache translates into a name, so that cache has to live through all three loops. A failed load
 * returns before anything is added, which leaves the map empty. The caches and the socket are
 * released on return, while the map keeps its own strings.
 */
#include "kernel_snapshot.h"

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <net/if.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/route.h>

namespace
{

struct sock_deleter {
	void operator()(nl_sock *sk) const
	{
		nl_socket_free(sk);
	}
};
struct cache_deleter {
	void operator()(nl_cache *c) const
	{
		nl_cache_free(c);
	}
};
using cache_ptr = std::unique_ptr<nl_cache, cache_deleter>;

constexpr uint32_t infinite_lifetime = 0xffffffffu;

// The address part of a netlink address; an empty one (a default route's
// destination) is the family's unspecified address.
std::string address_text(int family, nl_addr *addr)
{
	unsigned char zero[16] = {};
	const void *bytes = zero;
	if (addr && nl_addr_get_len(addr) > 0)
		bytes = nl_addr_get_binary_addr(addr);
	char text[INET6_ADDRSTRLEN];
	if (!inet_ntop(family, bytes, text, sizeof(text)))
		return "";
	return text;
}

bool is_ipv6_link_local(rtnl_addr *a)
{
	nl_addr *local = rtnl_addr_get_local(a);
	if (rtnl_addr_get_family(a) != AF_INET6 || !local || nl_addr_get_len(local) != 16)
		return false;
	auto *b = static_cast<const unsigned char *>(nl_addr_get_binary_addr(local));
	// Tests the first ten bits, fe80::/10. The mask 0xc0 keeps the top two bits of the second
	// byte, so fe80 to febf match and fec0 does not.
	return b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
}

kernel_address address_of(rtnl_addr *a)
{
	kernel_address out;
	out.family = rtnl_addr_get_family(a);
	out.address = address_text(out.family, rtnl_addr_get_local(a));
	out.mask = rtnl_addr_get_prefixlen(a);
	nl_addr *peer = rtnl_addr_get_peer(a);
	// A peer equal to the local address says nothing new, so only a different one is recorded.
	if (peer && nl_addr_cmp(peer, rtnl_addr_get_local(a)) != 0)
		out.ptpaddress = address_text(out.family, peer);
	uint32_t valid = rtnl_addr_get_valid_lifetime(a);
	// Only a finite, nonzero IPv6 lifetime is recorded; otherwise has_lifetime stays false and the
	// dump omits both numbers.
	if (out.family == AF_INET6 && valid != 0 && valid != infinite_lifetime) {
		out.has_lifetime = true;
		out.valid = valid;
		out.preferred = rtnl_addr_get_preferred_lifetime(a);
	}
	return out;
}

bool wanted_route(rtnl_route *r)
{
	// A next hop is required because it supplies the device under which the route is filed.
	return rtnl_route_get_table(r) == RT_TABLE_MAIN && rtnl_route_get_type(r) == RTN_UNICAST &&
	       rtnl_route_get_protocol(r) != RTPROT_KERNEL && rtnl_route_get_nnexthops(r) > 0;
}

kernel_route route_of(rtnl_route *r, rtnl_nexthop *nh)
{
	kernel_route out;
	out.family = rtnl_route_get_family(r);
	nl_addr *dst = rtnl_route_get_dst(r);
	out.target = address_text(out.family, dst);
	out.mask = dst ? nl_addr_get_prefixlen(dst) : 0;
	out.nexthop = address_text(out.family, rtnl_route_nh_get_gateway(nh));
	out.metric = rtnl_route_get_priority(r);
	out.table = rtnl_route_get_table(r);
	nl_addr *src = rtnl_route_get_src(r);
	// A source prefix of length 0 matches any source, so it is not reported as source-specific.
	if (src && nl_addr_get_prefixlen(src) > 0)
		out.source = address_text(out.family, src) + "/" + std::to_string(nl_addr_get_prefixlen(src));
	return out;
}

// Each cache is handed to its owner as soon as it is loaded, so a later failure still frees the
// earlier ones when the caller returns.
int load_caches(nl_sock *sk, cache_ptr &links, cache_ptr &addrs, cache_ptr &routes)
{
	nl_cache *c = nullptr;
	if (rtnl_link_alloc_cache(sk, AF_UNSPEC, &c) < 0)
		return -EIO;
	links.reset(c);
	if (rtnl_addr_alloc_cache(sk, &c) < 0)
		return -EIO;
	addrs.reset(c);
	if (rtnl_route_alloc_cache(sk, AF_UNSPEC, 0, &c) < 0)
		return -EIO;
	routes.reset(c);
	return 0;
}

} // namespace

int read_kernel_snapshot(kernel_snapshot &out)
{
	out.clear();
	std::unique_ptr<nl_sock, sock_deleter> sk(nl_socket_alloc());
	if (!sk)
		return -ENOMEM;
	if (nl_connect(sk.get(), NETLINK_ROUTE) < 0)
		return -EIO;

	cache_ptr links, addrs, routes;
	if (int rc = load_caches(sk.get(), links, addrs, routes); rc < 0)
		return rc;

	for (nl_object *o = nl_cache_get_first(links.get()); o; o = nl_cache_get_next(o)) {
		auto *l = reinterpret_cast<rtnl_link *>(o);
		// Indexing creates the entry for a link that is down too, which is how the dump tells it
		// from a missing device.
		if (const char *name = rtnl_link_get_name(l))
			out[name].up = (rtnl_link_get_flags(l) & IFF_UP) != 0;
	}

	char name[IFNAMSIZ + 1];
	for (nl_object *o = nl_cache_get_first(addrs.get()); o; o = nl_cache_get_next(o)) {
		auto *a = reinterpret_cast<rtnl_addr *>(o);
		// The caches are loaded one after another, so an address may belong to an index that the
		// link cache does not know; it is skipped.
		if (is_ipv6_link_local(a) ||
		    !rtnl_link_i2name(links.get(), rtnl_addr_get_ifindex(a), name, sizeof(name)))
			continue;
		out[name].addresses.push_back(address_of(a));
	}

	for (nl_object *o = nl_cache_get_first(routes.get()); o; o = nl_cache_get_next(o)) {
		auto *r = reinterpret_cast<rtnl_route *>(o);
		if (!wanted_route(r))
			continue;
		// A route with several next hops is filed once, under the device and gateway of its first.
		rtnl_nexthop *nh = rtnl_route_nexthop_n(r, 0);
		if (!nh || !rtnl_link_i2name(links.get(), rtnl_route_nh_get_ifindex(nh), name, sizeof(name)))
			continue;
		out[name].routes.push_back(route_of(r, nh));
	}
	return 0;
}
