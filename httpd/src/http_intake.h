// Taking requests off a connection's input, without sockets: the bytes
// read so far go in, and out comes what the connection must do next
// (wait for more, answer a refusal, or handle a complete request). The
// connection keeps one intake per request; pipelined requests stay in the
// input for the next one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "http_request.h"

// Sent when a client waits to hear that its body is wanted.
constexpr std::string_view http_continue_line = "HTTP/1.1 100 Continue\r\n\r\n";

// The largest body the server takes for a request head.
using http_body_limit_fn = std::function<unsigned long long(const http_request &)>;

struct http_intake {
	enum class stage { head, body, ready };
	stage at = stage::head;
	http_request req;
	std::string body;
	bool continue_sent = false;
};

enum class intake_outcome {
	need_more, // nothing complete yet
	refuse,    // answer `status` and close
	ready,     // req and body are complete
};

struct intake_step {
	intake_outcome outcome = intake_outcome::need_more;
	int status = 0;              // for refuse
	bool send_continue = false;  // write http_continue_line now
};

// Moves bytes from the front of in into the intake as far as they go.
// Refusals: 431 for a head longer than http_max_head, the parser's status
// for a malformed head, 413 for a body over the limit (before any of it is
// read).
intake_step http_intake_feed(http_intake &st, std::string &in, const http_body_limit_fn &body_limit);
