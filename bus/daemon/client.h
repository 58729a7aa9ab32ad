// One connected client as the daemon's message handling sees it: who it
// is, what it publishes, and the bytes waiting to be written to it. The
// socket itself belongs to the connection layer (connection.cpp).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "acl.h"

namespace ubusd
{

struct bus_client {
	uint32_t id = 0;
	peer_identity who;
	std::vector<uint32_t> objects;

	// Output queue: out[sent..] is still to be written. Past the daemon's
	// bound the client is marked overflowed and gets nothing more; the
	// connection layer then drops it.
	std::string out;
	size_t sent = 0;
	bool overflowed = false;
	bool dirty = false;

	size_t queued() const
	{
		return out.size() - sent;
	}
};

} // namespace ubusd
