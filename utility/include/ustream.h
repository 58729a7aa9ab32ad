// Buffered byte streams over the event loop. A stream keeps a list of read
// buffers that its backend fills and a list of write buffers holding what
// the backend could not write yet. ustream_fd is the descriptor backend.
#pragma once

#include <stdarg.h>
#include <stdbool.h>

#include "uloop.h"

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

struct ustream;

struct ustream_buf {
	struct ustream_buf *next;
	char *data;  // first unconsumed byte
	char *tail;  // end of the data
	char *end;   // end of the room
	char head[]; // the bytes
};

struct ustream_buf_list {
	struct ustream_buf *head;      // first buffer (oldest data)
	struct ustream_buf *data_tail; // last buffer holding data
	struct ustream_buf *tail;      // last buffer held
	int data_bytes;                // bytes buffered
	int min_buffers;               // buffers kept even when empty
	int max_buffers;               // 0: no limit (the read side takes its default)
	int buffer_len;
	int buffers; // buffers held
};

// Why reading is paused (bit mask; 0: reading).
enum ustream_read_block {
	USTREAM_READ_BLOCKED_USER = 1 << 0, // ustream_set_read_blocked
	USTREAM_READ_BLOCKED_FULL = 1 << 1, // every read buffer is full
};

struct ustream {
	struct ustream_buf_list r, w;
	struct uloop_timeout state_change; // 0 ms timer that calls notify_state

	// Set by the user.
	void (*notify_read)(struct ustream *s, int bytes_new);
	void (*notify_write)(struct ustream *s, int bytes); // after buffered data was written
	void (*notify_state)(struct ustream *s);            // eof or error; see eof, write_error

	// Set by the backend.
	// Writes up to len bytes; returns the count written (0 when it would
	// block) or -1 on an error. `more` hints that more data follows.
	int (*write)(struct ustream *s, const char *buf, int len, bool more);
	void (*free)(struct ustream *s);
	void (*set_read_blocked)(struct ustream *s);
	bool (*poll)(struct ustream *s); // reads what is pending; true when it read something

	bool string_data; // keep a NUL behind the buffered read data
	bool write_error;
	bool eof;
	bool eof_write_done;
	int read_blocked;
};

struct ustream_fd {
	struct ustream stream;
	struct uloop_fd fd;
	bool error_notified;
};

// Gives every buffer setting that is still 0 its default and sets up the
// state timer; backends call it from their init.
void ustream_init_defaults(struct ustream *s);

// Sets up sf over fd: read side 1 buffer minimum, 1 maximum, 4,096 bytes;
// write side 2 minimum, no maximum, 256 bytes (only for settings still 0;
// settings and callbacks made before the call are kept), hooks the
// descriptor operations and registers fd for edge-triggered reading with
// error reports. The descriptor is made non-blocking; it is never closed by
// the stream.
void ustream_fd_init(struct ustream_fd *sf, int fd);

// Runs the backend's free (a ustream_fd stops watching its descriptor),
// disarms the state timer and frees the read and write buffers.
void ustream_free(struct ustream *s);

// The first buffered block and its length (NULL and 0 when nothing is buffered).
char *ustream_get_read_buf(struct ustream *s, int *buflen);
// Drops len bytes from the front, freeing emptied buffers beyond the minimum.
void ustream_consume(struct ustream *s, int len);
// Copies up to buflen buffered bytes into buf and consumes them; returns the count.
int ustream_read(struct ustream *s, char *buf, int buflen);
// Reads what the backend has pending now; true when something was read.
bool ustream_poll(struct ustream *s);
// Pauses (true) or resumes (false) reading.
void ustream_set_read_blocked(struct ustream *s, bool set);
static inline bool ustream_read_blocked(struct ustream *s)
{
	return s->read_blocked != 0;
}

// For backends: the room to read into (NULL and 0 when every read buffer
// is full), and the report of len bytes read into it, which calls notify_read.
char *ustream_reserve_read(struct ustream *s, int *room);
void ustream_fill_read(struct ustream *s, int len);

// Schedules notify_state through the 0 ms state timer.
void ustream_state_change(struct ustream *s);

// Writes len bytes, buffering what cannot be written now; returns the
// count accepted (len unless a write-buffer limit is reached), or 0 after a
// write error.
int ustream_write(struct ustream *s, const char *buf, int len, bool more);
int ustream_printf(struct ustream *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
int ustream_vprintf(struct ustream *s, const char *format, va_list arg) __attribute__((format(printf, 2, 0)));
// Tries to write the buffered data now; true when nothing is left.
bool ustream_write_pending(struct ustream *s);
// Bytes waiting in the write buffers.
static inline int ustream_pending_data(struct ustream *s, bool write)
{
	return write ? s->w.data_bytes : s->r.data_bytes;
}

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
