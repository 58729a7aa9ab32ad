// One HTTP connection as a state machine:
//
//   head    waiting for a request head (idle between requests, then
//           bounded by the head deadline from its first byte)
//   body    reading the body of a parsed head
//   respond a responder is producing the answer
//   drain   the answer is complete; the next request waits until the
//           unsent output is below the high-water mark (or, without
//           keep-alive, until it has left)
//   linger  our side is shut; what the client still sends is dropped
//   close   the connection goes on the deferred timer
//
// A request is handled only once its body has been read whole, so that a
// response never races the rest of its own request on the socket, and
// requests are answered one at a time in the order they came. Input is
// neither read nor parsed outside head and body, so a client that sends
// ahead without reading is held back by its own socket.
#pragma once

#include <sys/socket.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fd_stream.h"
#include "http_intake.h"
#include "loop_watch.h"
#include "responder.h"
#include "unique_fd.h"

struct server;

using header_list = std::vector<std::pair<std::string, std::string>>;

// Above this many unsent bytes a responder stops producing and waits for
// on_drain, and the connection reads no further request.
constexpr int client_write_high_mark = 256 * 1024;

enum class conn_state { head, body, respond, drain, linger, close };

// How the answer under way is framed.
struct response_framing {
	bool started = false;
	bool keep_alive = false;
	bool chunked = false;
	bool head_only = false;
};

struct client {
	unique_fd sock;
	fd_stream<client> stream{this,
	                         {.read = &client::on_read, .write = &client::on_write, .state = &client::on_state}};
	server *srv = nullptr;
	sockaddr_storage peer{};
	std::string in;  // bytes read and not yet used
	std::string out; // the answer's head and framing, written with the next body bytes
	conn_state state = conn_state::head;
	http_intake intake;
	response_framing framing;
	std::unique_ptr<responder> resp;
	bool peer_closed = false; // the client sent its end of the stream
	bool head_begun = false;  // a byte of the next head has come

	timer_watch<client> deadline{this, &client::on_deadline}; // idle, head, body or linger time
	timer_watch<client> defer{this, &client::on_defer};       // runs state changes outside stream callbacks
	std::list<client *>::iterator self;

	const http_request &req() const
	{
		return intake.req;
	}
	const std::string &body() const
	{
		return intake.body;
	}

	void on_read(int bytes_new);
	void on_write(int bytes);
	void on_state();
	void on_deadline();
	void on_defer();
};

// Takes over an accepted socket.
void client_accept(server *srv, int fd, const sockaddr_storage &peer);

// Closes a connection that waits for its next request and has had no byte
// of it; false when it is in the middle of one.
bool client_close_if_idle(client *c);

// Stages the status line and headers; they leave with the first body bytes
// or the end of the response. A length of -1 means the length is not known
// yet: the body is sent chunked to an HTTP/1.1 client that keeps the
// connection, else delimited by closing the connection.
void client_start_response(client *c, int status, const std::string &reason, const header_list &headers,
                           long long length);
void client_write_body(client *c, const char *data, size_t len);
// Writes what is staged now (a head that should not wait for a body).
void client_flush(client *c);
// Ends the response; the connection moves on once the responder's current
// callback has returned.
void client_end_response(client *c);
bool client_response_done(const client *c);
// The responder waits for the client to take what is queued: a client
// that takes nothing for the transfer time loses the connection.
void client_await_drain(client *c);
// A complete response with a small body.
void client_send(client *c, int status, const char *content_type, const std::string &body,
                 const header_list &extra = {});
// A complete error response with a short HTML text.
void client_send_error(client *c, int status);
// Drops the connection (after the current callback), e.g. when a response
// cannot be completed as promised.
void client_abort(client *c);
// Unsent bytes, staged or buffered in the stream.
int client_pending(client *c);
