// Opening and closing a connection, and joining the event loop.
#include "context.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <memory>

namespace
{

// The daemon speaks first: its HELLO tells the client its id.
bool await_hello(ubus_context *ctx)
{
	// One deadline covers the whole greeting: if the first bytes come after 10000 ms, the next
	// poll gets at most 20000 of the 30000 ms.
	int64_t deadline = ubus_lib::now_ms() + ubus_lib::daemon_timeout_ms;
	for (;;) {
		ubus_wire::frame f;
		auto r = ctx->reader.next(f);
		if (r == ubus_wire::frame_reader::result::bad)
			return false;
		// The first whole frame decides: its peer field becomes the local id if it is a HELLO, and
		// any other type fails the connect.
		if (r == ubus_wire::frame_reader::result::frame)
			return f.hdr.type == UBUS_MSG_HELLO ? (ctx->local_id = f.hdr.peer, true) : false;
		int64_t left = deadline - ubus_lib::now_ms();
		pollfd pfd{ctx->sock.fd.fd, POLLIN, 0};
		if (left <= 0 || poll(&pfd, 1, (int)left) <= 0)
			return false;
		size_t room;
		uint8_t *at = ctx->reader.space(room);
		ssize_t n = read(ctx->sock.fd.fd, at, room);
		if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN)))
			return false;
		if (n > 0)
			ctx->reader.commit((size_t)n);
	}
}

void on_socket(uloop_fd *u, unsigned int events)
{
	// The cast holds only while fd stays the first member of ubus_watch.
	ubus_context *ctx = reinterpret_cast<ubus_watch *>(u)->ctx;
	if (events & ULOOP_WRITE) {
		if (!ubus_lib::flush(ctx)) {
			ubus_lib::connection_failed(ctx);
			return;
		}
	}
	// Errors and end of stream also go through the read path, where the failing read ends the
	// connection.
	if ((events & ULOOP_READ) || u->error || u->eof)
		ubus_lib::read_and_dispatch(ctx);
}

void on_backlog(uloop_timeout *t)
{
	ubus_context *ctx = reinterpret_cast<ubus_timer *>(t)->ctx;
	ubus_lib::dispatch_backlog(ctx);
}

} // namespace

ubus_context *ubus_connect(const char *path)
{
	if (!path)
		path = UBUS_DEFAULT_SOCKET;
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	if (strlen(path) >= sizeof(addr.sun_path))
		return nullptr;
	strcpy(addr.sun_path, path);

	auto ctx = std::make_unique<ubus_context>();
	INIT_LIST_HEAD(&ctx->objects);
	INIT_LIST_HEAD(&ctx->requests);
	ctx->backlog_timer.t.cb = on_backlog;
	ctx->backlog_timer.ctx = ctx.get();
	ctx->sock.ctx = ctx.get();
	ctx->sock.fd.cb = on_socket;
	ctx->sock.fd.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (ctx->sock.fd.fd < 0)
		return nullptr;
	if (connect(ctx->sock.fd.fd, (sockaddr *)&addr, sizeof(addr)) < 0 || !await_hello(ctx.get())) {
		// The unique_ptr frees the record but not the descriptor, so each failure from here on
		// closes it by hand.
		close(ctx->sock.fd.fd);
		return nullptr;
	}
	int fl = fcntl(ctx->sock.fd.fd, F_GETFL);
	if (fl < 0 || fcntl(ctx->sock.fd.fd, F_SETFL, fl | O_NONBLOCK) < 0) {
		close(ctx->sock.fd.fd);
		return nullptr;
	}
	ctx->connected = true;
	return ctx.release();
}

void ubus_add_uloop(ubus_context *ctx)
{
	ctx->uses_loop = true;
	if (!ctx->connected)
		return;
	// Calls made before joining the loop may have left unsent bytes, which need the write event at
	// once.
	ctx->in_uloop =
	        uloop_fd_add(&ctx->sock.fd, ULOOP_READ | (ctx->out.size() > ctx->out_sent ? ULOOP_WRITE : 0)) == 0;
	// Frames set aside by an earlier blocking call raise no new read event, so a zero timer
	// delivers them.
	if (ctx->in_uloop && !ctx->backlog.empty())
		uloop_timeout_set(&ctx->backlog_timer.t, 0);
}

void ubus_set_connection_lost(ubus_context *ctx, ubus_connection_lost_handler_t cb)
{
	ctx->lost_cb = cb;
}

void ubus_free(ubus_context *ctx)
{
	if (!ctx)
		return;
	ctx->lost_cb = nullptr;
	// Completion callbacks run in here, while ctx is still valid. This may also arm the backlog
	// timer, so the cancel has to follow it and precede the delete.
	ubus_lib::connection_failed(ctx);
	uloop_timeout_cancel(&ctx->backlog_timer.t);
	blob_buf_free(&ctx->buf);
	delete ctx;
}

uint32_t ubus_local_id(const ubus_context *ctx)
{
	return ctx->local_id;
}

int ubus_fd(const ubus_context *ctx)
{
	return ctx->sock.fd.fd;
}
