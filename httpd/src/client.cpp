#include "client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "http_status.h"
#include "server_limits.h"
#include "router.h"
#include "server.h"

namespace
{

// How long a closing connection waits for the client to finish sending.
constexpr int linger_ms = 2000;
// Reads and writes of the stream, each way.
constexpr int stream_buffer_len = 16384;

constexpr std::string_view last_chunk = "0\r\n\r\n";
constexpr std::string_view crlf = "\r\n";

void discard_input(client *c)
{
	int len;
	while (ustream_get_read_buf(c->stream.stream(), &len))
		ustream_consume(c->stream.stream(), len);
	c->in.clear();
}

// The responder goes first: it may still hold the connection's output.
// The watches and the stream go with the record, before its socket.
void destroy(client *c)
{
	c->resp.reset();
	server_remove(c->srv, c);
	delete c;
}

void write_stream(client *c, const char *data, size_t len)
{
	ustream_write(c->stream.stream(), data, static_cast<int>(len), false);
}

void set_state(client *c, conn_state s)
{
	c->state = s;
	switch (s) {
	case conn_state::head:
		c->head_begun = !c->in.empty();
		c->deadline.set(c->head_begun ? head_timeout_ms : idle_timeout_ms);
		break;
	case conn_state::body:
		c->deadline.set(transfer_idle_ms);
		break;
	case conn_state::respond:
		c->deadline.cancel();
		break;
	case conn_state::drain:
		c->deadline.set(transfer_idle_ms);
		break;
	case conn_state::linger:
		c->deadline.set(c->stream.stream()->eof ? 0 : linger_ms);
		break;
	case conn_state::close:
		c->deadline.cancel();
		c->defer.set(0);
		break;
	}
}

// Drops what the client still sends and closes once it is done or a
// short while has passed. Closing at once with unread input would make the
// kernel reset the connection, and the client could lose the response
// (a 413, say) before reading it.
void linger(client *c)
{
	shutdown(c->sock.get(), SHUT_WR);
	ustream_set_read_blocked(c->stream.stream(), false);
	discard_input(c);
	set_state(c, conn_state::linger);
}

void pull(client *c)
{
	int len;
	while (char *data = ustream_get_read_buf(c->stream.stream(), &len)) {
		c->in.append(data, static_cast<size_t>(len));
		ustream_consume(c->stream.stream(), len);
	}
}

void refuse(client *c, int status)
{
	c->intake.req.keep_alive = false;
	set_state(c, conn_state::respond);
	client_send_error(c, status);
}

// Without keep-alive the connection ends once its answer has left.
void finish_or_wait(client *c)
{
	if (client_pending(c) == 0)
		linger(c);
}

void expect_next(client *c)
{
	c->intake = http_intake{};
	c->framing = response_framing{};
	set_state(c, conn_state::head);
}

// One step of the intake; true when a request was handed out.
bool take_input(client *c)
{
	if (c->state == conn_state::head && !c->head_begun && !c->in.empty()) {
		c->head_begun = true;
		c->deadline.set(head_timeout_ms);
	}
	conn_state before = c->state;
	const options &opt = c->srv->opt;
	intake_step step = http_intake_feed(c->intake, c->in,
	                                    [&opt](const http_request &r) { return router_body_limit(opt, r); });
	if (step.send_continue)
		write_stream(c, http_continue_line.data(), http_continue_line.size());
	switch (step.outcome) {
	case intake_outcome::refuse:
		refuse(c, step.status);
		return false;
	case intake_outcome::ready:
		set_state(c, conn_state::respond);
		router_dispatch(c);
		return true;
	case intake_outcome::need_more:
		break;
	}
	if (before == conn_state::head && c->intake.at == http_intake::stage::body)
		set_state(c, conn_state::body);
	if (c->peer_closed) {
		c->framing.keep_alive = false;
		set_state(c, conn_state::drain);
		finish_or_wait(c);
	}
	return false;
}

// Moves the buffered input on as far as it goes: a head, then its body,
// then the request is handed out. An answer that was complete at once
// (a small file, an error) is followed by the next buffered request right
// here rather than a turn of the loop later.
void process(client *c)
{
	while (c->state == conn_state::head || c->state == conn_state::body) {
		if (!take_input(c))
			return;
		if (c->state != conn_state::drain || c->resp || !c->framing.keep_alive ||
		    client_pending(c) > client_write_high_mark)
			return;
		c->defer.cancel();
		expect_next(c);
	}
}

// The answer is complete and its responder has returned: the connection
// takes the next request once the output has gone down below the mark.
void next_request(client *c)
{
	c->resp.reset();
	if (!c->framing.keep_alive)
		return finish_or_wait(c);
	if (client_pending(c) > client_write_high_mark)
		return; // on_write comes back
	expect_next(c);
	pull(c);
	process(c);
}

void read_input(client *c)
{
	if (c->state == conn_state::linger || c->state == conn_state::close)
		return discard_input(c);
	// Outside head and body the input stays in the stream; once its
	// buffer is full the stream stops reading, which holds back a client
	// that sends ahead.
	if (c->state != conn_state::head && c->state != conn_state::body)
		return;
	if (c->state == conn_state::body)
		c->deadline.set(transfer_idle_ms);
	pull(c);
	process(c);
}

void stream_state(client *c)
{
	ustream *s = c->stream.stream();
	// Called from the stream's state timer, so the close may follow at
	// once on the deferred timer.
	if (c->state == conn_state::linger)
		return set_state(c, conn_state::close);
	if (c->state == conn_state::close)
		return;
	if (s->write_error)
		return client_abort(c);
	bool reading = c->state == conn_state::head || c->state == conn_state::body;
	if (!s->eof && reading)
		ustream_poll(s);
	if (s->eof) {
		c->peer_closed = true;
		if (reading)
			process(c);
	}
}

void output_drained(client *c)
{
	switch (c->state) {
	case conn_state::respond:
		c->deadline.cancel();
		if (c->resp)
			c->resp->on_drain();
		break;
	case conn_state::drain:
		// Moved on from the timer: this may run inside a write of
		// the responder's.
		c->deadline.set(transfer_idle_ms);
		c->defer.set(0);
		break;
	default:
		break;
	}
}

void deferred(client *c)
{
	if (c->state == conn_state::close)
		return destroy(c);
	if (c->state == conn_state::drain)
		next_request(c);
}

void deadline_passed(client *c)
{
	switch (c->state) {
	case conn_state::head:
		if (!c->head_begun)
			return client_abort(c);
		return refuse(c, 408);
	case conn_state::respond:
	case conn_state::body:
	case conn_state::drain:
	case conn_state::linger:
		return client_abort(c);
	default:
		break;
	}
}

} // namespace

void client::on_read(int)
{
	read_input(this);
}

void client::on_write(int)
{
	output_drained(this);
}

void client::on_state()
{
	stream_state(this);
}

void client::on_deadline()
{
	deadline_passed(this);
}

void client::on_defer()
{
	deferred(this);
}

void client_accept(server *srv, int fd, const sockaddr_storage &peer)
{
	client *c = new client;
	c->srv = srv;
	c->peer = peer;
	// Every answer is written whole (head and body together), so nothing
	// is gained by holding back a short last segment.
	int one = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
	c->sock.reset(fd);
	c->stream.stream()->r.buffer_len = stream_buffer_len;
	c->stream.stream()->w.buffer_len = stream_buffer_len;
	c->stream.open(fd);
	server_add(srv, c);
	set_state(c, conn_state::head);
}

bool client_close_if_idle(client *c)
{
	if (c->state != conn_state::head || c->head_begun || !c->in.empty())
		return false;
	destroy(c);
	return true;
}

void client_start_response(client *c, int status, const std::string &reason, const header_list &headers,
                           long long length)
{
	response_framing &f = c->framing;
	const http_request &req = c->intake.req;
	f.started = true;
	f.head_only = strcasecmp(req.method.c_str(), "HEAD") == 0;
	f.keep_alive = req.keep_alive && !c->peer_closed && (length >= 0 || req.minor_version >= 1);
	f.chunked = length < 0 && f.keep_alive;
	std::string &head = c->out;
	head += "HTTP/1.1 " + std::to_string(status) + " " +
	        (reason.empty() ? std::string(http_status_text(status)) : reason) + "\r\n";
	head += f.keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
	if (length >= 0)
		head += "Content-Length: " + std::to_string(length) + "\r\n";
	else if (f.chunked)
		head += "Transfer-Encoding: chunked\r\n";
	for (auto &h : headers)
		head += h.first + ": " + h.second + "\r\n";
	head += crlf;
}

void client_flush(client *c)
{
	if (c->out.empty())
		return;
	write_stream(c, c->out.data(), c->out.size());
	c->out.clear();
}

void client_write_body(client *c, const char *data, size_t len)
{
	if (c->framing.head_only || len == 0)
		return;
	if (c->framing.chunked) {
		char size[24];
		int n = snprintf(size, sizeof(size), "%zx\r\n", len);
		c->out.append(size, static_cast<size_t>(n));
	}
	// A large block goes to the stream as it is, after what is staged.
	if (len > stream_buffer_len) {
		client_flush(c);
		write_stream(c, data, len);
	} else {
		c->out.append(data, len);
	}
	if (c->framing.chunked)
		c->out += crlf;
	client_flush(c);
}

void client_end_response(client *c)
{
	if (c->state != conn_state::respond)
		return;
	if (c->framing.chunked && !c->framing.head_only)
		c->out += last_chunk;
	client_flush(c);
	set_state(c, conn_state::drain);
	c->defer.set(0);
}

void client_await_drain(client *c)
{
	if (c->state == conn_state::respond)
		c->deadline.set(transfer_idle_ms);
}

bool client_response_done(const client *c)
{
	return c->state != conn_state::respond;
}

void client_send(client *c, int status, const char *content_type, const std::string &body, const header_list &extra)
{
	header_list headers;
	if (content_type)
		headers.emplace_back("Content-Type", content_type);
	headers.insert(headers.end(), extra.begin(), extra.end());
	client_start_response(c, status, "", headers, static_cast<long long>(body.size()));
	client_write_body(c, body.data(), body.size());
	client_end_response(c);
}

void client_send_error(client *c, int status)
{
	std::string text = std::to_string(status) + " " + http_status_text(status);
	client_send(c, status, "text/html", "<!DOCTYPE html>\n<title>" + text + "</title>\n<h1>" + text + "</h1>\n");
}

void client_abort(client *c)
{
	c->framing.keep_alive = false;
	set_state(c, conn_state::close);
}

int client_pending(client *c)
{
	return ustream_pending_data(c->stream.stream(), true) + static_cast<int>(c->out.size());
}
