// The daemon's sockets: the listening socket and one connection per client,
// all on the event loop. Each readable event reads once, hands every whole
// frame to the core and then writes out what the core queued, so a burst
// of frames costs one read and one write per client.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "core.h"
#include "frame.h"
#include "uloop.h"

namespace ubusd
{

class server;

// What the loop hands back: the watched descriptor and who owns it.
struct fd_watch {
	uloop_fd fd;
	void *owner;
};

struct connection {
	fd_watch watch{};
	uint32_t id = 0;
	server *owner = nullptr;
	ubus_wire::frame_reader reader;

	int fd() const
	{
		return watch.fd.fd;
	}
};

class server
{
      public:
	explicit server(core &c) : core_(c) {}
	~server();
	server(const server &) = delete;
	server &operator=(const server &) = delete;

	// Creates the socket's directory, replaces a stale socket and listens;
	// 0 or -errno.
	int listen(const char *path);
	size_t connections() const
	{
		return conns_.size();
	}

      private:
	static void on_accept(uloop_fd *u, unsigned int events);
	static void on_client(uloop_fd *u, unsigned int events);

	void accept_all();
	void read_from(connection *conn);
	bool write_to(connection *conn);
	void flush();
	void drop(connection *conn);
	connection *find(uint32_t id);

	core &core_;
	fd_watch listen_{};
	// Out of descriptors, accepting stops for a moment instead of being
	// retried at once, which would spin the loop on a socket that stays
	// readable.
	struct pause_timer {
		uloop_timeout t;
		server *owner;
	} pause_{};
	static void on_pause_end(uloop_timeout *t);
	std::unordered_map<uint32_t, std::unique_ptr<connection>> conns_;
};

} // namespace ubusd
