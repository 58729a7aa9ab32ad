// An owner-typed descriptor stream: a ustream_fd whose read, write and
// state notifications call member functions of the object that holds it,
// the same way the watches of loop_watch.h do.
//
//   struct reader {
//           fd_stream<reader> out{this, {.read = &reader::on_data, .state = &reader::on_state}};
//           void on_data(int bytes_new);
//           void on_state();
//   };
//   r.out.stream()->r.buffer_len = 16384;  // settings before open
//   r.out.open(fd);
//
// The stream is freed (ustream_free) in the destructor or by close(), so
// an owner that goes away is never notified again. Like ustream_fd it
// never closes its descriptor: declare it after the unique_fd it reads.
// Not copyable or movable (the loop holds its address).
#pragma once

#include <stddef.h>

#include "ustream.h"

template <typename Owner>
class fd_stream : private ustream_fd
{
      public:
	struct handlers {
		void (Owner::*read)(int bytes_new) = nullptr;
		void (Owner::*write)(int bytes) = nullptr;
		void (Owner::*state)() = nullptr;
	};

	fd_stream(Owner *owner, handlers h) : ustream_fd{}, owner_(owner), handlers_(h)
	{
		ustream &s = ustream_fd::stream;
		s.notify_read = h.read ? on_read : nullptr;
		s.notify_write = h.write ? on_write : nullptr;
		s.notify_state = h.state ? on_state : nullptr;
	}
	~fd_stream()
	{
		close();
	}
	fd_stream(const fd_stream &) = delete;
	fd_stream &operator=(const fd_stream &) = delete;

	// The stream's settings and buffers (set buffer sizes, string mode or
	// read blocking before open; read and write through it afterwards).
	ustream *stream()
	{
		return &this->ustream_fd::stream;
	}
	// Binds the stream to descriptor and starts reading it (ustream_fd_init).
	void open(int descriptor)
	{
		close();
		ustream_fd_init(this, descriptor);
		open_ = true;
	}
	// Stops watching the descriptor and frees the buffers; harmless when
	// not open. The settings made before open are kept for a later open.
	void close()
	{
		if (!open_)
			return;
		open_ = false;
		ustream_free(&this->ustream_fd::stream);
	}
	bool is_open() const
	{
		return open_;
	}

      private:
	// The stream is the first member of the plain ustream_fd record, so
	// the stream the loop hands back is the record itself.
	static fd_stream *self_of(ustream *s)
	{
		static_assert(offsetof(ustream_fd, stream) == 0, "the stream opens its record");
		return static_cast<fd_stream *>(reinterpret_cast<ustream_fd *>(s));
	}
	static void on_read(ustream *s, int bytes_new)
	{
		fd_stream *self = self_of(s);
		(self->owner_->*self->handlers_.read)(bytes_new);
	}
	static void on_write(ustream *s, int bytes)
	{
		fd_stream *self = self_of(s);
		(self->owner_->*self->handlers_.write)(bytes);
	}
	static void on_state(ustream *s)
	{
		fd_stream *self = self_of(s);
		(self->owner_->*self->handlers_.state)();
	}

	Owner *owner_;
	handlers handlers_;
	bool open_ = false;
};
