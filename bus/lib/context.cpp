// Opening and closing a connection, and joining the event loop.
#include "context.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

#include "mono_clock.h"

namespace
{

// The daemon speaks first: its HELLO tells the client its id.
bool await_hello(ubus_context *ctx)
{
	int64_t deadline = monotonic_ms() + ubus_lib::daemon_timeout_ms;
	for (;;) {
		ubus_wire::frame f;
		auto r = ctx->reader.next(f);
		if (r == ubus_wire::frame_reader::result::bad)
			return false;
		if (r == ubus_wire::frame_reader::result::frame)
			return f.hdr.type == UBUS_MSG_HELLO ? (ctx->local_id = f.hdr.peer, true) : false;
		int64_t left = deadline - monotonic_ms();
		pollfd pfd{ctx->sock.get(), POLLIN, 0};
		if (left <= 0 || poll(&pfd, 1, (int)left) <= 0)
			return false;
		size_t room;
		uint8_t *at = ctx->reader.space(room);
		ssize_t n = read(ctx->sock.get(), at, room);
		if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN)))
			return false;
		if (n > 0)
			ctx->reader.commit((size_t)n);
	}
}

} // namespace

void ubus_context::on_socket(unsigned int events)
{
	if (events & ULOOP_WRITE) {
		if (!ubus_lib::flush(this)) {
			ubus_lib::connection_failed(this);
			return;
		}
	}
	if ((events & ULOOP_READ) || sock_watch.error() || sock_watch.eof())
		ubus_lib::read_and_dispatch(this);
}

void ubus_context::on_backlog()
{
	ubus_lib::dispatch_backlog(this);
}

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
	if (ctx->buf.status() < 0)
		return nullptr;
	ctx->sock.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	if (!ctx->sock)
		return nullptr;
	if (connect(ctx->sock.get(), (sockaddr *)&addr, sizeof(addr)) < 0 || !await_hello(ctx.get()))
		return nullptr;
	int fl = fcntl(ctx->sock.get(), F_GETFL);
	if (fl < 0 || fcntl(ctx->sock.get(), F_SETFL, fl | O_NONBLOCK) < 0)
		return nullptr;
	ctx->connected = true;
	return ctx.release();
}

void ubus_add_uloop(ubus_context *ctx)
{
	ctx->uses_loop = true;
	if (!ctx->connected)
		return;
	bool writing = ctx->out.size() > ctx->out_sent;
	if (ctx->sock_watch.add(ctx->sock.get(), ULOOP_READ | (writing ? ULOOP_WRITE : 0)) < 0)
		return;
	ctx->writing = writing;
	if (!ctx->backlog.empty())
		ctx->backlog_timer.set(0);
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
	ubus_lib::connection_failed(ctx);
	delete ctx;
}

uint32_t ubus_local_id(const ubus_context *ctx)
{
	return ctx->local_id;
}

int ubus_fd(const ubus_context *ctx)
{
	return ctx->sock.get();
}
