// Descriptors in the epoll set, and the hand-out of fetched events, one per
// pass. A descriptor deleted while its event waits in the fetched batch is
// blanked there, so its callback is never called after the delete.
#include "uloop_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

using namespace uloop_internal;

namespace
{

unsigned int epoll_flags(unsigned int flags)
{
	// The peer's shutdown matters only to a reader; a writer asking for it
	// would be woken by it on every wait.
	unsigned int ev = 0;
	if (flags & ULOOP_READ)
		ev |= EPOLLIN | EPOLLRDHUP;
	if (flags & ULOOP_WRITE)
		ev |= EPOLLOUT;
	if (flags & ULOOP_EDGE_TRIGGER)
		ev |= EPOLLET;
	return ev;
}

int set_nonblocking(int fd)
{
	int fl = fcntl(fd, F_GETFL);
	if (fl < 0)
		return -1;
	if (fl & O_NONBLOCK)
		return 0;
	return fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

void drain_waker()
{
	char buf[64];
	while (read(loop.waker_read, buf, sizeof(buf)) > 0) {
	}
}

bool fetch(int timeout_ms)
{
	epoll_event events[max_events];
	int n = epoll_wait(loop.epoll_fd, events, max_events, timeout_ms);
	if (n <= 0)
		return false;
	loop.fetched_count = 0;
	loop.fetched_next = 0;
	for (int i = 0; i < n; i++) {
		uloop_fd *u = (uloop_fd *)events[i].data.ptr;
		if (!u) {
			drain_waker();
			continue;
		}
		fetched_event &f = loop.fetched[loop.fetched_count++];
		f.fd = u;
		f.events = 0;
		if (events[i].events & EPOLLIN)
			f.events |= ULOOP_READ;
		if (events[i].events & EPOLLOUT)
			f.events |= ULOOP_WRITE;
		f.error = (events[i].events & (EPOLLERR | EPOLLHUP)) != 0;
		f.eof = (events[i].events & (EPOLLRDHUP | EPOLLHUP)) != 0;
	}
	return loop.fetched_count > 0;
}

} // namespace

namespace uloop_internal
{

void forget_fetched(uloop_fd *u)
{
	for (int i = loop.fetched_next; i < loop.fetched_count; i++) {
		if (loop.fetched[i].fd == u)
			loop.fetched[i].fd = nullptr;
	}
}

void dispatch_one_event(int timeout_ms)
{
	for (;;) {
		if (loop.fetched_next >= loop.fetched_count) {
			if (!fetch(timeout_ms))
				return;
			// Whatever the wait returned counts as this pass's wait.
			timeout_ms = 0;
		}
		fetched_event f = loop.fetched[loop.fetched_next++];
		uloop_fd *u = f.fd;
		if (!u)
			continue;
		if (f.eof)
			u->eof = true;
		if (f.error)
			u->error = true;
		unsigned int events = f.events & u->flags;
		// Without error reports, an error or hang-up shows as readiness of
		// what the descriptor waits for, so that the read or write finds it.
		if (f.error && !(u->flags & ULOOP_ERROR_CB))
			events |= u->flags & ULOOP_EVENT_MASK;
		if (!events && !f.error)
			continue;
		u->cb(u, events);
		return;
	}
}

} // namespace uloop_internal

int uloop_fd_add(uloop_fd *u, unsigned int flags)
{
	if (!(flags & (ULOOP_READ | ULOOP_WRITE)))
		return uloop_fd_delete(u);
	if (uloop_init() < 0)
		return -1;
	if (!(flags & ULOOP_BLOCKING) && set_nonblocking(u->fd) < 0)
		return -1;
	epoll_event ev = {};
	ev.events = epoll_flags(flags);
	ev.data.ptr = u;
	int op = u->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
	int rc = epoll_ctl(loop.epoll_fd, op, u->fd, &ev);
	// A record still marked from a loop that was shut down since.
	if (rc < 0 && op == EPOLL_CTL_MOD && errno == ENOENT)
		rc = epoll_ctl(loop.epoll_fd, EPOLL_CTL_ADD, u->fd, &ev);
	if (rc < 0)
		return -1;
	if (!u->registered) {
		u->eof = false;
		u->error = false;
	}
	u->registered = true;
	u->flags = (uint8_t)flags;
	return 0;
}

int uloop_fd_delete(uloop_fd *u)
{
	forget_fetched(u);
	if (!u->registered)
		return -1;
	u->registered = false;
	u->flags = 0;
	if (loop.epoll_fd < 0)
		return 0;
	return epoll_ctl(loop.epoll_fd, EPOLL_CTL_DEL, u->fd, nullptr);
}
