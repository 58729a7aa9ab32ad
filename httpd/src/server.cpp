#include "server.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstring>

#include "client.h"

namespace
{

// Descriptors kept back from connections: listeners, the bus, the pipes
// and files of the answers under way.
constexpr int reserved_descriptors = 64;
// Each connection may hold one file or two pipes beside its socket.
constexpr int descriptors_per_connection = 3;

// The client's address without its port; an IPv4 client on a dual-stack
// socket counts as its IPv4 address.
std::string address_key(const sockaddr_storage &peer)
{
	if (peer.ss_family == AF_INET) {
		auto *a = reinterpret_cast<const sockaddr_in *>(&peer);
		return std::string(reinterpret_cast<const char *>(&a->sin_addr), sizeof(a->sin_addr));
	}
	if (peer.ss_family == AF_INET6) {
		auto *a = reinterpret_cast<const sockaddr_in6 *>(&peer);
		const unsigned char *b = a->sin6_addr.s6_addr;
		static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
		if (memcmp(b, mapped, sizeof(mapped)) == 0)
			return std::string(reinterpret_cast<const char *>(b + 12), 4);
		return std::string(reinterpret_cast<const char *>(b), 16);
	}
	return std::string();
}

bool close_one_idle(server *srv)
{
	for (client *c : srv->clients)
		if (client_close_if_idle(c))
			return true;
	return false;
}

} // namespace

void server_init_limits(server *srv)
{
	int limit = srv->opt.max_connections;
	rlimit rl{};
	if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
		long room = (static_cast<long>(rl.rlim_cur) - reserved_descriptors) / descriptors_per_connection;
		if (room < 1)
			room = 1;
		if (room < limit)
			limit = static_cast<int>(room);
	}
	srv->max_connections = limit;
}

bool server_admit(server *srv, const sockaddr_storage &peer)
{
	auto it = srv->per_address.find(address_key(peer));
	if (it != srv->per_address.end() && it->second >= srv->opt.max_per_address)
		return false;
	if (static_cast<int>(srv->clients.size()) < srv->max_connections)
		return true;
	return close_one_idle(srv);
}

void server_add(server *srv, client *c)
{
	c->self = srv->clients.insert(srv->clients.end(), c);
	srv->per_address[address_key(c->peer)]++;
}

void server_remove(server *srv, client *c)
{
	srv->clients.erase(c->self);
	auto it = srv->per_address.find(address_key(c->peer));
	if (it != srv->per_address.end() && --it->second <= 0)
		srv->per_address.erase(it);
}
