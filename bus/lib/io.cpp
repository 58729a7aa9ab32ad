// Moving bytes: queueing and writing frames, reading and dispatching them,
// the backlog of frames kept for the loop, and the end of a connection.
//
// Frames are dispatched from copies: a handler may make a blocking call,
// which reads from the same connection and may move the reader's buffer.
#include "context.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mono_clock.h"

namespace ubus_lib
{

namespace
{

std::string copy_frame(const ubus_wire::header &hdr, const blob_attr *msg)
{
	std::string out;
	ubus_wire::append_frame(out, hdr, msg);
	return out;
}

ubus_wire::header decode_header(const std::string &raw)
{
	const auto *p = reinterpret_cast<const uint8_t *>(raw.data());
	return {p[1], blob_be16_load(p + 2), blob_be32_load(p + 4)};
}

void dispatch_stored(ubus_context *ctx, std::string &raw)
{
	auto *msg = reinterpret_cast<blob_attr *>(raw.data() + UBUS_MSG_HDR_LEN);
	dispatch(ctx, decode_header(raw), msg);
}

bool is_answer(uint8_t type)
{
	return type == UBUS_MSG_STATUS || type == UBUS_MSG_DATA;
}

} // namespace

int send_frame(ubus_context *ctx, uint8_t type, uint16_t seq, uint32_t peer, const blob_attr *msg)
{
	if (!ctx->connected)
		return UBUS_STATUS_CONNECTION_FAILED;
	if (ctx->out_sent == ctx->out.size()) {
		ctx->out.clear();
		ctx->out_sent = 0;
	}
	ubus_wire::append_frame(ctx->out, {type, seq, peer}, msg);
	if (ctx->corked)
		return UBUS_STATUS_OK;
	if (!flush(ctx)) {
		// The read side sees the end next and fails what is waiting.
		shutdown(ctx->sock.get(), SHUT_RDWR);
		return UBUS_STATUS_CONNECTION_FAILED;
	}
	return UBUS_STATUS_OK;
}

bool flush(ubus_context *ctx)
{
	if (!ctx->connected)
		return false;
	int written = ubus_wire::write_queued(ctx->sock.get(), ctx->out, ctx->out_sent);
	if (written < 0)
		return false;
	bool drained = written > 0;
	if (ctx->sock_watch.watching() && drained == ctx->writing &&
	    ctx->sock_watch.update(ULOOP_READ | (drained ? 0 : ULOOP_WRITE)) == 0)
		ctx->writing = !drained;
	return true;
}

// Reads what is there: 1 when bytes came, 0 when none were ready, -1 when
// the connection ended.
static int read_once(ubus_context *ctx)
{
	size_t room;
	uint8_t *at = ctx->reader.space(room);
	ssize_t n = read(ctx->sock.get(), at, room);
	if (n > 0) {
		ctx->reader.commit((size_t)n);
		return 1;
	}
	if (n < 0 && (errno == EINTR || errno == EAGAIN))
		return 0;
	return -1;
}

void read_and_dispatch(ubus_context *ctx)
{
	if (!ctx->backlog.empty())
		dispatch_backlog(ctx);
	if (!ctx->connected)
		return;
	int r = read_once(ctx);
	if (r < 0) {
		connection_failed(ctx);
		return;
	}
	bool bad = false;
	ctx->corked++;
	ubus_wire::frame f;
	for (;;) {
		auto res = ctx->reader.next(f);
		if (res == ubus_wire::frame_reader::result::need_more)
			break;
		if (res == ubus_wire::frame_reader::result::bad) {
			bad = true;
			break;
		}
		std::string raw = copy_frame(f.hdr, f.msg);
		dispatch_stored(ctx, raw);
		if (!ctx->connected)
			break;
	}
	ctx->corked--;
	ctx->reader.trim();
	if (bad || !flush(ctx))
		connection_failed(ctx);
}

void dispatch_backlog(ubus_context *ctx)
{
	ctx->corked++;
	while (!ctx->backlog.empty() && ctx->connected) {
		std::string raw = std::move(ctx->backlog.front());
		ctx->backlog.pop_front();
		dispatch_stored(ctx, raw);
	}
	ctx->corked--;
	if (ctx->connected && !flush(ctx))
		connection_failed(ctx);
	if (!ctx->connected && ctx->lost_cb && !ctx->lost_notified) {
		ctx->lost_notified = true;
		ctx->lost_cb(ctx); // last: it may free the context
	}
}

void dispatch(ubus_context *ctx, const ubus_wire::header &hdr, blob_attr *msg)
{
	blob_attr *tb[__UBUS_ATTR_LAST];
	bool ok = ubus_wire::parse_attrs(msg, tb);
	switch (hdr.type) {
	case UBUS_MSG_STATUS:
	case UBUS_MSG_DATA:
		if (ok)
			handle_answer(ctx, hdr, msg, tb);
		break;
	case UBUS_MSG_INVOKE:
		if (ok) {
			handle_invoke(ctx, hdr, tb);
		} else {
			ctx->buf.reset(0);
			blob_put_int32(ctx->buf.get(), UBUS_ATTR_STATUS, UBUS_STATUS_INVALID_ARGUMENT);
			send_frame(ctx, UBUS_MSG_STATUS, hdr.seq, hdr.peer, ctx->buf.head());
		}
		break;
	default:
		break;
	}
}

// During a blocking wait only answers to blocking requests are handled;
// calls and asynchronous answers wait for the loop, so that no handler or
// callback ever runs inside another.
static void sort_frames(ubus_context *ctx)
{
	ubus_wire::frame f;
	for (;;) {
		auto res = ctx->reader.next(f);
		if (res == ubus_wire::frame_reader::result::need_more)
			return;
		if (res == ubus_wire::frame_reader::result::bad) {
			connection_failed(ctx);
			return;
		}
		std::string raw = copy_frame(f.hdr, f.msg);
		ubus_request *req = is_answer(f.hdr.type) ? find_request(ctx, f.hdr.seq) : nullptr;
		if (req && !req->async) {
			dispatch_stored(ctx, raw);
			if (!ctx->connected)
				return;
		} else {
			ctx->backlog.push_back(std::move(raw));
		}
	}
}

void connection_failed(ubus_context *ctx)
{
	if (!ctx->connected)
		return;
	ctx->connected = false;
	ctx->sock_watch.remove();
	ctx->writing = false;
	ctx->sock.reset();
	ctx->backlog.clear();
	while (!list_empty(&ctx->requests)) {
		auto *req = list_first_entry(&ctx->requests, ubus_request, list);
		finish_request(req, UBUS_STATUS_CONNECTION_FAILED);
	}
	if (ctx->uses_loop)
		ctx->backlog_timer.set(0);
}

int wait_for(ubus_context *ctx, ubus_request *req, int timeout_ms)
{
	int64_t deadline = timeout_ms > 0 ? monotonic_ms() + timeout_ms : -1;
	while (!req->completed) {
		if (!ctx->connected || !flush(ctx)) {
			connection_failed(ctx);
			break;
		}
		int wait = -1;
		if (deadline >= 0) {
			int64_t left = deadline - monotonic_ms();
			if (left <= 0) {
				finish_request(req, UBUS_STATUS_TIMEOUT);
				break;
			}
			wait = (int)left;
		}
		bool writing = ctx->out_sent < ctx->out.size();
		pollfd pfd{ctx->sock.get(), (short)(POLLIN | (writing ? POLLOUT : 0)), 0};
		int n = poll(&pfd, 1, wait);
		if (n < 0 && errno != EINTR) {
			connection_failed(ctx);
			break;
		}
		if (n <= 0 || !(pfd.revents & (POLLIN | POLLHUP | POLLERR)))
			continue;
		if (read_once(ctx) < 0) {
			connection_failed(ctx);
			break;
		}
		sort_frames(ctx);
	}
	if (!ctx->backlog.empty() && ctx->uses_loop)
		ctx->backlog_timer.set(0);
	return req->status;
}

} // namespace ubus_lib
