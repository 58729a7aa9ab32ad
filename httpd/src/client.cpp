#include "client.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "http_status.h"
#include "request_parser.h"
#include "router.h"
#include "server.h"

namespace
{

// A connection that sends nothing for this long is closed, so that idle or
// abandoned connections do not pile up.
constexpr int idle_timeout_ms = 30000;
// How long a closing connection waits for the client to finish sending.
constexpr int linger_ms = 2000;

client *of_stream(ustream *s)
{
	return container_of(s, client, sfd.stream);
}

void discard_input(client *c)
{
	int len;
	while (ustream_get_read_buf(&c->sfd.stream, &len))
		ustream_consume(&c->sfd.stream, len);
	c->in.clear();
}

void destroy(client *c)
{
	uloop_timeout_cancel(&c->idle_timer);
	uloop_timeout_cancel(&c->after_timer);
	c->resp.reset();
	ustream_free(&c->sfd.stream);
	close(c->sfd.fd.fd);
	delete c;
}

void write_raw(client *c, const char *data, size_t len)
{
	ustream_write(&c->sfd.stream, data, static_cast<int>(len), false);
}

void write_raw(client *c, const std::string &s)
{
	write_raw(c, s.data(), s.size());
}

// Drops what the client still sends and closes once it is done or a
// short while has passed. Closing at once with unread input would make the
// kernel reset the connection, and the client could lose the response
// (a 413, say) before reading it.
void linger(client *c)
{
	if (c->lingering)
		return;
	c->lingering = true;
	shutdown(c->sfd.fd.fd, SHUT_WR);
	ustream_set_read_blocked(&c->sfd.stream, false);
	discard_input(c);
	uloop_timeout_set(&c->after_timer, c->sfd.stream.eof ? 0 : linger_ms);
}

// Closes once everything written has left; the close itself runs from the
// deferred timer, never from inside a stream callback.
void begin_close(client *c)
{
	c->closing = true;
	uloop_timeout_cancel(&c->idle_timer);
	if (client_pending(c) == 0)
		linger(c);
}

void pull(client *c)
{
	int len;
	while (char *data = ustream_get_read_buf(&c->sfd.stream, &len)) {
		c->in.append(data, static_cast<size_t>(len));
		ustream_consume(&c->sfd.stream, len);
	}
}

void refuse(client *c, int status)
{
	c->req.keep_alive = false;
	c->state = client::phase::respond;
	client_send_error(c, status);
}

void dispatch(client *c)
{
	c->state = client::phase::respond;
	uloop_timeout_cancel(&c->idle_timer);
	router_dispatch(c);
}

// A client that asked to hear first whether its body is wanted (curl does
// for larger posts) is told to go on; it would otherwise wait a while.
void expect_continue(client *c)
{
	const std::string *expect = c->req.header("Expect");
	if (expect && strcasecmp(expect->c_str(), "100-continue") == 0 && c->req.minor_version >= 1 &&
	    c->in.size() < c->req.content_length)
		write_raw(c, "HTTP/1.1 100 Continue\r\n\r\n", 25);
}

// Moves the buffered input on as far as it goes: a head, then its body,
// then the request is handed out and the rest waits for the next turn.
void process(client *c)
{
	if (c->closing || c->state == client::phase::respond)
		return;
	if (c->state == client::phase::head) {
		size_t end = http_head_end(c->in);
		if (!end) {
			if (c->in.size() > http_max_head)
				return refuse(c, 431);
			if (c->peer_closed)
				begin_close(c);
			return;
		}
		if (end > http_max_head)
			return refuse(c, 431);
		int rc = http_parse_head(std::string_view(c->in).substr(0, end), c->req);
		c->in.erase(0, end);
		if (rc)
			return refuse(c, rc);
		if (c->req.content_length > router_body_limit(c))
			return refuse(c, 413);
		c->body.clear();
		c->state = client::phase::body;
		expect_continue(c);
	}
	size_t need = c->req.content_length - c->body.size();
	size_t take = need < c->in.size() ? need : c->in.size();
	c->body.append(c->in, 0, take);
	c->in.erase(0, take);
	if (c->body.size() == c->req.content_length)
		return dispatch(c);
	if (c->peer_closed)
		begin_close(c);
}

void on_read(ustream *s, int)
{
	client *c = of_stream(s);
	if (c->lingering)
		return discard_input(c);
	// While a response is under way the input stays in the stream; once
	// its buffer is full the stream stops reading, which holds back a
	// client that sends ahead.
	if (c->state == client::phase::respond || c->closing)
		return;
	uloop_timeout_set(&c->idle_timer, idle_timeout_ms);
	pull(c);
	process(c);
}

void on_state(ustream *s)
{
	client *c = of_stream(s);
	if (c->lingering) {
		uloop_timeout_set(&c->after_timer, 0);
		return;
	}
	if (s->write_error)
		return client_abort(c);
	if (!s->eof && c->state != client::phase::respond)
		ustream_poll(s);
	if (s->eof) {
		c->peer_closed = true;
		if (c->state != client::phase::respond)
			process(c);
	}
}

void on_write(ustream *s, int)
{
	client *c = of_stream(s);
	if (c->closing) {
		if (client_pending(c) == 0 && !c->lingering)
			linger(c);
		return;
	}
	if (c->resp && !c->response_done)
		c->resp->on_drain();
}

void next_request(client *c)
{
	c->resp.reset();
	c->req = http_request{};
	c->body.clear();
	c->state = client::phase::head;
	c->response_started = c->response_done = false;
	c->chunked = c->head_only = false;
	if (!c->keep_alive)
		return begin_close(c);
	uloop_timeout_set(&c->idle_timer, idle_timeout_ms);
	pull(c);
	process(c);
}

void on_after(uloop_timeout *t)
{
	client *c = container_of(t, client, after_timer);
	if (c->closing)
		return destroy(c);
	if (c->response_done)
		next_request(c);
}

void on_idle(uloop_timeout *t)
{
	client *c = container_of(t, client, idle_timer);
	if (c->state != client::phase::respond)
		client_abort(c);
}

} // namespace

void client_accept(server *srv, int fd, const sockaddr_storage &peer)
{
	client *c = new client;
	c->srv = srv;
	c->peer = peer;
	socklen_t len = sizeof(c->local);
	getsockname(fd, reinterpret_cast<sockaddr *>(&c->local), &len);
	c->idle_timer.cb = on_idle;
	c->after_timer.cb = on_after;
	c->sfd.stream.r.buffer_len = 16384;
	c->sfd.stream.w.buffer_len = 16384;
	c->sfd.stream.notify_read = on_read;
	c->sfd.stream.notify_state = on_state;
	c->sfd.stream.notify_write = on_write;
	ustream_fd_init(&c->sfd, fd);
	uloop_timeout_set(&c->idle_timer, idle_timeout_ms);
}

void client_start_response(client *c, int status, const std::string &reason, const header_list &headers,
                           long long length)
{
	c->response_started = true;
	c->head_only = strcasecmp(c->req.method.c_str(), "HEAD") == 0;
	c->keep_alive = c->req.keep_alive && !c->peer_closed && (length >= 0 || c->req.minor_version >= 1);
	c->chunked = length < 0 && c->keep_alive;
	std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
	                   (reason.empty() ? std::string(http_status_text(status)) : reason) + "\r\n";
	head += c->keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
	if (length >= 0)
		head += "Content-Length: " + std::to_string(length) + "\r\n";
	else if (c->chunked)
		head += "Transfer-Encoding: chunked\r\n";
	for (auto &h : headers)
		head += h.first + ": " + h.second + "\r\n";
	head += "\r\n";
	write_raw(c, head);
}

void client_write_body(client *c, const char *data, size_t len)
{
	if (c->head_only || len == 0)
		return;
	if (c->chunked) {
		char size[24];
		int n = snprintf(size, sizeof(size), "%zx\r\n", len);
		write_raw(c, size, static_cast<size_t>(n));
	}
	write_raw(c, data, len);
	if (c->chunked)
		write_raw(c, "\r\n", 2);
}

void client_end_response(client *c)
{
	if (c->response_done)
		return;
	if (c->chunked && !c->head_only)
		write_raw(c, "0\r\n\r\n", 5);
	c->response_done = true;
	uloop_timeout_set(&c->after_timer, 0);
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
	c->keep_alive = false;
	c->closing = true;
	c->lingering = true; // no waiting for the client either
	uloop_timeout_set(&c->after_timer, 0);
}

int client_pending(client *c)
{
	return ustream_pending_data(&c->sfd.stream, true);
}
