// What every connection shares: the settings, the link to the bus and the
// count of open connections, in all and per client address.
//
// Admission: a new connection from an address that holds
// max_per_address connections already is refused; when the server holds
// max_connections, the oldest connection that waits for its next request
// with nothing of it sent yet (idle keep-alive) is closed to make room, and
// without one the new connection is refused. Refused connections get a
// 503 and are closed.
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "options.h"

struct bus_link;
struct client;
struct sockaddr_storage;

struct server {
	options opt;
	bus_link *bus = nullptr;
	int max_connections = 0; // in force: the option, held below the descriptor limit
	std::list<client *> clients; // oldest first
	std::unordered_map<std::string, int> per_address;
};

// Fixes max_connections from the option and the process's descriptor limit.
void server_init_limits(server *srv);
// Whether a connection from peer may be taken; may close an idle one.
bool server_admit(server *srv, const sockaddr_storage &peer);
void server_add(server *srv, client *c);
void server_remove(server *srv, client *c);
