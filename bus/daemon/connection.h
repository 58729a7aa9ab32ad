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
#include "loop_watch.h"
#include "unique_fd.h"

namespace ubusd
{

class server;

// One client's socket on the loop. Its watches are declared after the
// socket, so they leave the loop before it closes.
struct connection {
	connection(server *s, unique_fd fd) : owner(s), sock(std::move(fd)) {}

	void on_events(unsigned int events);
	void on_frame_deadline();

	server *owner;
	unique_fd sock;
	fd_watch<connection> watch{this, &connection::on_events};
	// Runs out when a frame started too long ago is still incomplete.
	timer_watch<connection> deadline{this, &connection::on_frame_deadline};
	bool writing = false; // write events are watched
	uint32_t id = 0;
	ubus_wire::frame_reader reader;
	// Bytes of a frame still arriving, as counted in the server's total.
	size_t held = 0;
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
	friend struct connection;

	void on_accept(unsigned int events);
	void on_pause_end();
	void serve(connection *conn, unsigned int events);
	void expire(connection *conn);

	void accept_all();
	bool admit(unique_fd fd);
	void read_from(connection *conn);
	bool account(connection *conn, bool frame_done);
	bool write_to(connection *conn);
	void watch_writes(connection *conn, bool on);
	void flush();
	void drop(connection *conn);
	connection *find(uint32_t id);

	core &core_;
	unsigned int client_limit_;
	// Logged once each time the limit is reached, not for every refusal.
	bool refusing_ = false;
	size_t total_held_ = 0;
	unique_fd listen_fd_;
	fd_watch<server> listen_{this, &server::on_accept};
	// Out of descriptors, accepting stops for a moment instead of being
	// retried at once, which would spin the loop on a socket that stays
	// readable.
	timer_watch<server> pause_{this, &server::on_pause_end};
	std::unordered_map<uint32_t, std::unique_ptr<connection>> conns_;
};

} // namespace ubusd
