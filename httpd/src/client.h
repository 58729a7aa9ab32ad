// One HTTP connection: reads request heads and bodies, hands each request
// to a responder, writes the response and then waits for the next request
// on the same connection (HTTP/1.1 keep-alive) or closes it.
//
// A request is handled only once its body has been read whole, so that a
// response never races the rest of its own request on the socket, and
// requests are answered one at a time in the order they came.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http_request.h"
#include "responder.h"
#include "ustream.h"

struct server;

using header_list = std::vector<std::pair<std::string, std::string>>;

// Above this many buffered bytes a responder stops producing and waits
// for on_drain.
constexpr int client_write_high_mark = 256 * 1024;

struct client {
	enum class phase { head, body, respond };

	ustream_fd sfd{};
	server *srv = nullptr;
	sockaddr_storage peer{}, local{};
	std::string in; // bytes read and not yet used
	phase state = phase::head;
	http_request req;
	std::string body;
	std::unique_ptr<responder> resp;

	uloop_timeout idle_timer{};  // closes a connection that sends nothing
	uloop_timeout after_timer{}; // deferred end of a response, or the close
	bool peer_closed = false;    // the client sent its end of the stream
	bool keep_alive = false;     // of the response under way
	bool chunked = false;
	bool head_only = false;
	bool response_started = false;
	bool response_done = false;
	bool closing = false;
	bool lingering = false; // our side is shut; what still comes is dropped
};

// Takes over an accepted socket.
void client_accept(server *srv, int fd, const sockaddr_storage &peer);

// Sends the status line and headers. A length of -1 means the length is
// not known yet: the body is sent chunked to an HTTP/1.1 client that keeps
// the connection, else delimited by closing the connection.
void client_start_response(client *c, int status, const std::string &reason, const header_list &headers,
                           long long length);
void client_write_body(client *c, const char *data, size_t len);
// Ends the response; the connection moves on once the responder's current
// callback has returned.
void client_end_response(client *c);
// A complete response with a small body.
void client_send(client *c, int status, const char *content_type, const std::string &body,
                 const header_list &extra = {});
// A complete error response with a short HTML text.
void client_send_error(client *c, int status);
// Drops the connection (after the current callback), e.g. when a response
// cannot be completed as promised.
void client_abort(client *c);
int client_pending(client *c);
