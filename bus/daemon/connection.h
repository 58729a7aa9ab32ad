// The daemon's sockets: the listening socket and one connection per client,
// all on the event loop. Each readable event reads once, hands every whole
// frame to the core and then writes out what the core queued, so a burst
// of frames costs one read and one write per client. The bounds on what
// clients may make it hold are in client_limits.h.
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

struct connection;

// Runs out when a frame started too long ago is still incomplete.
struct frame_timer {
	uloop_timeout t;
	connection *owner;
};

struct connection {
	fd_watch watch{};
	uint32_t id = 0;
	server *owner = nullptr;
	ubus_wire::frame_reader reader;
	// Bytes of a frame still arriving, as counted in the server's total.
	size_t held = 0;
	frame_timer deadline{};

	int fd() const
	{
		return watch.fd.fd;
	}
};

class server
{
      public:
	server(core &c, unsigned int client_limit) : core_(c), client_limit_(client_limit) {}
	~server();
	server(const server &) = delete;
	server &operator=(const server &) = delete;

	// Creates the socket's directory and listens. The socket is made under
	// a temporary name and renamed into place once it listens, so its name
	// never leads to a socket that refuses connections, and a stale one is
	// replaced in one step. 0 or -errno.
	int listen(const char *path);
	size_t connections() const
	{
		return conns_.size();
	}

      private:
	static void on_accept(uloop_fd *u, unsigned int events);
	static void on_client(uloop_fd *u, unsigned int events);
	static void on_frame_deadline(uloop_timeout *t);

	void accept_all();
	bool admit(int fd);
	void read_from(connection *conn);
	bool account(connection *conn, bool frame_done);
	bool write_to(connection *conn);
	void flush();
	void drop(connection *conn);
	connection *find(uint32_t id);

	core &core_;
	unsigned int client_limit_;
	// Logged once each time the limit is reached, not for every refusal.
	bool refusing_ = false;
	size_t total_held_ = 0;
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
