// The descriptor backend of streams. The descriptor is edge-triggered, so
// every read event is drained until the kernel has nothing more (or the
// read buffers are full); readiness that was left behind is picked up again
// when the buffers get room, because re-registering re-arms the edge.
#include "ustream.h"

#include <errno.h>
#include <unistd.h>

namespace
{

ustream_fd *fd_stream(ustream *s)
{
	return container_of(s, ustream_fd, stream);
}

void update_flags(ustream_fd *sf)
{
	ustream *s = &sf->stream;
	unsigned int flags = 0;
	if (!s->eof && !s->read_blocked)
		flags |= ULOOP_READ;
	if (s->w.data_bytes && !s->write_error)
		flags |= ULOOP_WRITE;
	if (flags)
		uloop_fd_add(&sf->fd, flags | ULOOP_EDGE_TRIGGER | ULOOP_ERROR_CB);
	else
		uloop_fd_delete(&sf->fd);
}

void set_eof(ustream_fd *sf)
{
	sf->stream.eof = true;
	update_flags(sf);
	ustream_state_change(&sf->stream);
}

// Reads until the descriptor has nothing more, the buffers are full, or
// the end is reached; true when anything was read or the end was seen.
bool read_pending(ustream_fd *sf)
{
	ustream *s = &sf->stream;
	bool progress = false;
	while (!s->eof && !(s->read_blocked & USTREAM_READ_BLOCKED_USER)) {
		int room;
		char *at = ustream_reserve_read(s, &room);
		if (!at || room <= 0) {
			s->read_blocked |= USTREAM_READ_BLOCKED_FULL;
			update_flags(sf);
			break;
		}
		ssize_t n = read(sf->fd.fd, at, (size_t)room);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN))
			break;
		if (n <= 0) {
			set_eof(sf);
			return true;
		}
		progress = true;
		ustream_fill_read(s, (int)n);
		// The read callback may have freed the stream.
		if (!sf->fd.registered)
			break;
	}
	return progress;
}

void on_fd_event(uloop_fd *u, unsigned int events)
{
	ustream_fd *sf = container_of(u, ustream_fd, fd);
	// A hang-up without data brings no read event; the user hears of it
	// once through the state callback and may poll for the end.
	if (u->error && !sf->error_notified) {
		sf->error_notified = true;
		ustream_state_change(&sf->stream);
	}
	if (events & ULOOP_READ)
		read_pending(sf);
	if ((events & ULOOP_WRITE) && ustream_write_pending(&sf->stream))
		update_flags(sf);
}

int fd_write(ustream *s, const char *buf, int len, bool)
{
	ustream_fd *sf = fd_stream(s);
	for (;;) {
		ssize_t n = write(sf->fd.fd, buf, (size_t)len);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN))
			n = 0;
		if (n < 0)
			return -1;
		// What is left gets buffered by the caller; be told when the
		// descriptor takes more.
		if (n < len && !(sf->fd.flags & ULOOP_WRITE))
			uloop_fd_add(&sf->fd,
			             (unsigned int)sf->fd.flags | ULOOP_WRITE | ULOOP_EDGE_TRIGGER | ULOOP_ERROR_CB);
		return (int)n;
	}
}

bool fd_poll(ustream *s)
{
	return read_pending(fd_stream(s));
}

void fd_set_read_blocked(ustream *s)
{
	update_flags(fd_stream(s));
}

void fd_free(ustream *s)
{
	uloop_fd_delete(&fd_stream(s)->fd);
}

} // namespace

void ustream_fd_init(ustream_fd *sf, int fd)
{
	ustream *s = &sf->stream;
	ustream_init_defaults(s);
	s->write = fd_write;
	s->poll = fd_poll;
	s->set_read_blocked = fd_set_read_blocked;
	s->free = fd_free;
	sf->fd.fd = fd;
	sf->fd.cb = on_fd_event;
	sf->error_notified = false;
	update_flags(sf);
}
