// Stream buffers, independent of the backend.
//
// Each direction keeps a singly linked list of buffers: from `head` up to
// `data_tail` they hold data (the first one possibly partly consumed), and
// the buffers after `data_tail` are empty spares. A buffer that empties is
// freed when more than `min_buffers` are held, else it is reset and moved
// to the end as a spare.
#include "ustream.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{

int room_of(const ustream_buf *b, bool keep_nul)
{
	int room = (int)(b->end - b->tail);
	return keep_nul ? room - 1 : room;
}

void reset_buf(ustream_buf *b)
{
	b->data = b->tail = b->head;
	if (b->end > b->head)
		*b->head = 0;
}

ustream_buf *new_buf(ustream_buf_list *l, int len)
{
	ustream_buf *b = (ustream_buf *)malloc(sizeof(ustream_buf) + (size_t)len);
	if (!b)
		return nullptr;
	b->next = nullptr;
	b->end = b->head + len;
	reset_buf(b);
	if (l->tail)
		l->tail->next = b;
	else
		l->head = b;
	l->tail = b;
	l->buffers++;
	return b;
}

// The buffer to append to: the last data buffer while it has room, else
// the next spare, else a new buffer of at least `len` bytes while the limit
// allows; NULL when the list is full.
ustream_buf *writable_buf(ustream_buf_list *l, bool keep_nul, int len)
{
	ustream_buf *b = l->data_tail ? l->data_tail : l->head;
	if (b && room_of(b, keep_nul) > 0)
		return b;
	if (b && b->next)
		return b->next;
	if (l->max_buffers > 0 && l->buffers >= l->max_buffers)
		return nullptr;
	return new_buf(l, len > l->buffer_len ? len : l->buffer_len);
}

void drop_front(ustream_buf_list *l)
{
	ustream_buf *b = l->head;
	l->head = b->next;
	if (l->tail == b)
		l->tail = nullptr;
	if (l->data_tail == b)
		l->data_tail = nullptr;
	b->next = nullptr;
	if (l->buffers > l->min_buffers) {
		free(b);
		l->buffers--;
		return;
	}
	reset_buf(b);
	if (l->tail)
		l->tail->next = b;
	else
		l->head = b;
	l->tail = b;
}

void consume_list(ustream_buf_list *l, int len)
{
	while (len > 0 && l->data_tail) {
		ustream_buf *b = l->head;
		int avail = (int)(b->tail - b->data);
		int take = avail < len ? avail : len;
		b->data += take;
		len -= take;
		l->data_bytes -= take;
		if (b->data == b->tail)
			drop_front(l);
	}
}

void free_list(ustream_buf_list *l)
{
	ustream_buf *b = l->head;
	while (b) {
		ustream_buf *next = b->next;
		free(b);
		b = next;
	}
	l->head = l->tail = l->data_tail = nullptr;
	l->data_bytes = 0;
	l->buffers = 0;
}

void on_state_timer(uloop_timeout *t)
{
	ustream *s = container_of(t, ustream, state_change);
	if (s->notify_state)
		s->notify_state(s);
}

void set_write_error(ustream *s)
{
	s->write_error = true;
	free_list(&s->w);
	ustream_state_change(s);
}

// Copies what fits of (data, len) into the write buffers; returns the count.
int buffer_write(ustream *s, const char *data, int len)
{
	int done = 0;
	while (done < len) {
		ustream_buf *b = writable_buf(&s->w, false, len - done);
		if (!b)
			break;
		int room = room_of(b, false);
		int take = room < len - done ? room : len - done;
		memcpy(b->tail, data + done, (size_t)take);
		b->tail += take;
		s->w.data_tail = b;
		s->w.data_bytes += take;
		done += take;
	}
	return done;
}

} // namespace

void ustream_init_defaults(ustream *s)
{
	if (!s->r.min_buffers)
		s->r.min_buffers = 1;
	if (!s->r.max_buffers)
		s->r.max_buffers = 1;
	if (!s->r.buffer_len)
		s->r.buffer_len = 4096;
	if (!s->w.min_buffers)
		s->w.min_buffers = 2;
	if (!s->w.buffer_len)
		s->w.buffer_len = 256;
	s->state_change.cb = on_state_timer;
}

void ustream_state_change(ustream *s)
{
	uloop_timeout_set(&s->state_change, 0);
}

void ustream_free(ustream *s)
{
	if (s->free)
		s->free(s);
	uloop_timeout_cancel(&s->state_change);
	free_list(&s->r);
	free_list(&s->w);
}

char *ustream_get_read_buf(ustream *s, int *buflen)
{
	char *data = nullptr;
	int len = 0;
	if (s->r.data_tail) {
		data = s->r.head->data;
		len = (int)(s->r.head->tail - s->r.head->data);
	}
	if (buflen)
		*buflen = len;
	return data;
}

void ustream_consume(ustream *s, int len)
{
	consume_list(&s->r, len);
	// Room again after the buffers ran full: let the backend read on.
	if ((s->read_blocked & USTREAM_READ_BLOCKED_FULL) && writable_buf(&s->r, s->string_data, 0)) {
		s->read_blocked &= ~USTREAM_READ_BLOCKED_FULL;
		if (s->set_read_blocked)
			s->set_read_blocked(s);
	}
}

int ustream_read(ustream *s, char *buf, int buflen)
{
	int done = 0;
	while (done < buflen) {
		int len;
		char *data = ustream_get_read_buf(s, &len);
		if (!data)
			break;
		int take = len < buflen - done ? len : buflen - done;
		memcpy(buf + done, data, (size_t)take);
		ustream_consume(s, take);
		done += take;
	}
	return done;
}

bool ustream_poll(ustream *s)
{
	return s->poll ? s->poll(s) : false;
}

void ustream_set_read_blocked(ustream *s, bool set)
{
	int before = s->read_blocked;
	if (set)
		s->read_blocked |= USTREAM_READ_BLOCKED_USER;
	else
		s->read_blocked &= ~USTREAM_READ_BLOCKED_USER;
	if (before != s->read_blocked && s->set_read_blocked)
		s->set_read_blocked(s);
}

// Backend side of reading: room to read into, and the bytes read.
char *ustream_reserve_read(ustream *s, int *room)
{
	ustream_buf *b = writable_buf(&s->r, s->string_data, 0);
	if (!b) {
		*room = 0;
		return nullptr;
	}
	*room = room_of(b, s->string_data);
	return b->tail;
}

void ustream_fill_read(ustream *s, int len)
{
	ustream_buf *b = writable_buf(&s->r, s->string_data, 0);
	if (!b || len <= 0)
		return;
	b->tail += len;
	if (s->string_data)
		*b->tail = 0;
	s->r.data_tail = b;
	s->r.data_bytes += len;
	if (s->notify_read)
		s->notify_read(s, len);
}

int ustream_write(ustream *s, const char *buf, int len, bool more)
{
	if (s->write_error || len < 0)
		return 0;
	int done = 0;
	if (!s->w.data_bytes && s->write) {
		int n = s->write(s, buf, len, more);
		if (n < 0) {
			set_write_error(s);
			return 0;
		}
		done = n;
	}
	if (done < len)
		done += buffer_write(s, buf + done, len - done);
	return done;
}

bool ustream_write_pending(ustream *s)
{
	if (s->write_error)
		return true;
	int wrote = 0;
	while (s->w.data_tail && s->write) {
		ustream_buf *b = s->w.head;
		int len = (int)(b->tail - b->data);
		int n = s->write(s, b->data, len, s->w.data_tail != b);
		if (n < 0) {
			set_write_error(s);
			return true;
		}
		if (n == 0)
			break;
		consume_list(&s->w, n);
		wrote += n;
		if (n < len)
			break;
	}
	if (wrote && !s->w.data_bytes && s->notify_write)
		s->notify_write(s, wrote);
	return s->w.data_bytes == 0;
}

int ustream_vprintf(ustream *s, const char *format, va_list arg)
{
	char local[256];
	va_list copy;
	va_copy(copy, arg);
	int len = vsnprintf(local, sizeof(local), format, copy);
	va_end(copy);
	if (len < 0)
		return 0;
	if ((size_t)len < sizeof(local))
		return ustream_write(s, local, len, false);
	char *big = (char *)malloc((size_t)len + 1);
	if (!big)
		return 0;
	vsnprintf(big, (size_t)len + 1, format, arg);
	int done = ustream_write(s, big, len, false);
	free(big);
	return done;
}

int ustream_printf(ustream *s, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int done = ustream_vprintf(s, format, ap);
	va_end(ap);
	return done;
}
