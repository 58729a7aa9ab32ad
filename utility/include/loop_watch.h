// Owner-typed event-loop watches: a descriptor, a timer, a child process
// and a signal, each calling a member function of the object that holds it.
//
//   struct job {
//           timer_watch<job> timer{this, &job::on_timeout};
//           void on_timeout();
//   };
//   job.timer.set(5000);
//
// Each watch is its loop record (uloop_fd, uloop_timeout, uloop_process,
// uloop_signal) by inheritance, so the way back from the record the loop
// hands out is a checked derived-class cast inside the watch, and the
// owner never casts or computes offsets. A watch deregisters itself in its
// destructor, so an owner that goes away can never be called back; it
// cannot be copied or moved (the loop holds its address).
//
// Ownership: a watch holds no resource besides its registration. An
// fd_watch does not close its descriptor; declare the watch after the
// unique_fd it watches, so that it is removed before the descriptor closes.
//
// Errors: negative errno, as everywhere at this library's boundary.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <sys/types.h>

#include "uloop.h"

namespace loop_watch_detail
{
// The C calls set errno and answer -1; a watch answers the errno.
inline int status_of(int rc)
{
	return rc < 0 ? (errno > 0 ? -errno : -EINVAL) : 0;
}
} // namespace loop_watch_detail

// A descriptor in the loop. The callback gets the events that came
// (ULOOP_READ, ULOOP_WRITE); eof() and error() tell what the kernel
// reported with them.
template <typename Owner>
class fd_watch : private uloop_fd
{
      public:
	using handler = void (Owner::*)(unsigned int events);

	fd_watch(Owner *owner, handler h) : uloop_fd{}, owner_(owner), handler_(h)
	{
		uloop_fd::cb = dispatch;
		uloop_fd::fd = -1;
	}
	~fd_watch()
	{
		remove();
	}
	fd_watch(const fd_watch &) = delete;
	fd_watch &operator=(const fd_watch &) = delete;

	// Watches descriptor for the uloop flags (ULOOP_READ, ULOOP_WRITE,
	// ULOOP_EDGE_TRIGGER, ULOOP_BLOCKING, ULOOP_ERROR_CB); a watch of
	// another descriptor is removed first. The loop makes the descriptor
	// non-blocking unless ULOOP_BLOCKING. 0 or negative errno.
	int add(int descriptor, unsigned int flags)
	{
		if (uloop_fd::registered && uloop_fd::fd != descriptor)
			remove();
		uloop_fd::fd = descriptor;
		uloop_fd::eof = uloop_fd::error = false;
		errno = 0;
		return loop_watch_detail::status_of(uloop_fd_add(this, flags));
	}
	// New flags for the same descriptor; flags without an event remove it.
	int update(unsigned int flags)
	{
		errno = 0;
		return loop_watch_detail::status_of(uloop_fd_add(this, flags));
	}
	// Stops watching (events already fetched are dropped); harmless when
	// not watching. The descriptor number is kept for descriptor().
	void remove()
	{
		if (uloop_fd::registered)
			uloop_fd_delete(this);
	}

	int descriptor() const
	{
		return uloop_fd::fd;
	}
	bool watching() const
	{
		return uloop_fd::registered;
	}
	bool eof() const
	{
		return uloop_fd::eof;
	}
	bool error() const
	{
		return uloop_fd::error;
	}
	// The loop record, for a C interface that takes one.
	uloop_fd *record()
	{
		return this;
	}

      private:
	static void dispatch(uloop_fd *u, unsigned int events)
	{
		auto *self = static_cast<fd_watch *>(u);
		(self->owner_->*self->handler_)(events);
	}

	Owner *owner_;
	handler handler_;
};

// A one-shot timer on the monotonic clock. The loop disarms it before the
// callback runs, so the callback may set it again or destroy the owner.
template <typename Owner>
class timer_watch : private uloop_timeout
{
      public:
	using handler = void (Owner::*)();

	timer_watch(Owner *owner, handler h) : uloop_timeout{}, owner_(owner), handler_(h)
	{
		uloop_timeout::cb = dispatch;
	}
	~timer_watch()
	{
		cancel();
	}
	timer_watch(const timer_watch &) = delete;
	timer_watch &operator=(const timer_watch &) = delete;

	// (Re)arms the timer to expire ms milliseconds from now (below 0: now).
	void set(int ms)
	{
		uloop_timeout_set(this, ms);
	}
	// Disarms; harmless when not armed.
	void cancel()
	{
		if (uloop_timeout::pending)
			uloop_timeout_cancel(this);
	}
	bool pending() const
	{
		return uloop_timeout::pending;
	}
	// Milliseconds until expiry (0 when overdue), -1 when not armed.
	int64_t remaining() const
	{
		return uloop_timeout_remaining64(const_cast<timer_watch *>(this));
	}
	uloop_timeout *record()
	{
		return this;
	}

      private:
	static void dispatch(uloop_timeout *t)
	{
		auto *self = static_cast<timer_watch *>(t);
		(self->owner_->*self->handler_)();
	}

	Owner *owner_;
	handler handler_;
};

// A child process: the callback gets its raw wait status (see
// exit_code_of in spawn.h) once the loop has reaped it. The watch is
// dropped before the callback runs, so the callback may destroy the owner.
// Stopping the watch does not stop the child; the loop still reaps it.
template <typename Owner>
class child_watch : private uloop_process
{
      public:
	using handler = void (Owner::*)(int wait_status);

	child_watch(Owner *owner, handler h) : uloop_process{}, owner_(owner), handler_(h)
	{
		uloop_process::cb = dispatch;
		uloop_process::pid = -1;
	}
	~child_watch()
	{
		stop();
	}
	child_watch(const child_watch &) = delete;
	child_watch &operator=(const child_watch &) = delete;

	// Watches child; 0, or -EBUSY while another child is watched.
	int watch(pid_t child)
	{
		if (uloop_process::pending)
			return -EBUSY;
		uloop_process::pid = child;
		return uloop_process_add(this) < 0 ? -EBUSY : 0;
	}
	void stop()
	{
		if (uloop_process::pending)
			uloop_process_delete(this);
	}
	// The child watched, or watched last; -1 before the first.
	pid_t pid() const
	{
		return uloop_process::pid;
	}
	// Not yet reaped (and not stopped).
	bool pending() const
	{
		return uloop_process::pending;
	}
	uloop_process *record()
	{
		return this;
	}

      private:
	static void dispatch(uloop_process *p, int wait_status)
	{
		auto *self = static_cast<child_watch *>(p);
		(self->owner_->*self->handler_)(wait_status);
	}

	Owner *owner_;
	handler handler_;
};

// A signal taken through the loop (SIGHUP, SIGUSR1, SIGTERM, ...): the
// callback runs from the loop, never in signal context. See
// uloop_signal_add for what may be watched.
template <typename Owner>
class signal_watch : private uloop_signal
{
      public:
	using handler = void (Owner::*)(int signo);

	signal_watch(Owner *owner, handler h) : uloop_signal{}, owner_(owner), handler_(h)
	{
		uloop_signal::cb = dispatch;
	}
	~signal_watch()
	{
		stop();
	}
	signal_watch(const signal_watch &) = delete;
	signal_watch &operator=(const signal_watch &) = delete;

	// 0 or negative errno (uloop_signal_add); a daemon must check it.
	int watch(int signo)
	{
		if (uloop_signal::pending)
			return -EALREADY;
		uloop_signal::signo = signo;
		return uloop_signal_add(this);
	}
	void stop()
	{
		if (uloop_signal::pending)
			uloop_signal_delete(this);
	}
	bool watching() const
	{
		return uloop_signal::pending;
	}

      private:
	static void dispatch(uloop_signal *s)
	{
		auto *self = static_cast<signal_watch *>(s);
		(self->owner_->*self->handler_)(self->uloop_signal::signo);
	}

	Owner *owner_;
	handler handler_;
};
