// The single-threaded event loop: descriptors (epoll), one-shot timers on
// the monotonic clock, and child processes reaped after SIGCHLD.
//
// One pass of the loop runs, in this order: every due timer, in order of
// expiry; then, when SIGCHLD was flagged, the reaping of exited children;
// then at most one descriptor callback (events are fetched up to 10 at a
// time and handed out one per pass).
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <sys/time.h>
#include <sys/types.h>

#include "list.h"

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

// Descriptor flags and events.
#define ULOOP_READ (1 << 0)
#define ULOOP_WRITE (1 << 1)
#define ULOOP_EDGE_TRIGGER (1 << 2)
#define ULOOP_BLOCKING (1 << 3) // leave the descriptor blocking
#define ULOOP_EVENT_MASK (ULOOP_READ | ULOOP_WRITE)
// Deliver errors and hang-ups to the callback as they are: u->error set,
// with only the events that really came (possibly none). Without it an error
// or hang-up is delivered as the read and write events the descriptor waits
// for, so that the callback's read or write meets the end or the error.
#define ULOOP_ERROR_CB (1 << 6)

struct uloop_fd;
struct uloop_timeout;
struct uloop_process;
struct uloop_signal;

typedef void (*uloop_fd_handler)(struct uloop_fd *u, unsigned int events);
typedef void (*uloop_timeout_handler)(struct uloop_timeout *t);
typedef void (*uloop_process_handler)(struct uloop_process *c, int ret);
typedef void (*uloop_signal_handler)(struct uloop_signal *s);

struct uloop_fd {
	uloop_fd_handler cb;
	int fd;
	bool eof;   // peer closed (read side hung up)
	bool error; // error or hang-up reported by the kernel
	bool registered;
	uint8_t flags;
};

struct uloop_timeout {
	struct list_head list;
	bool pending;
	uloop_timeout_handler cb;
	struct timeval time; // expiry on the monotonic clock
};

struct uloop_process {
	struct list_head list;
	bool pending;
	uloop_process_handler cb; // (process, raw wait status)
	pid_t pid;
};

// A signal taken through the loop: cb runs from the pass after signo
// arrived (several arrivals before that pass run it once), never in the
// signal handler, so it may do anything a loop callback may.
struct uloop_signal {
	struct list_head list;
	bool pending; // watched
	uloop_signal_handler cb;
	int signo;
};

// Watches of one signal at most (uloop_signal_add answers -ENOSPC beyond).
#define ULOOP_SIGNAL_MAX_WATCHES 16

// Set by uloop_end and by SIGINT/SIGTERM; uloop_run returns once it is set.
extern bool uloop_cancelled;
// Whether uloop_init installs the SIGCHLD handler and the loop reaps
// children (default true). Set before uloop_init.
extern bool uloop_handle_sigchld;

// Creates the epoll descriptor and the waker pipe and installs the SIGINT
// and SIGTERM (and SIGCHLD) handlers, remembering the earlier ones;
// ignores SIGPIPE. 0, or negative errno when any of it fails (then nothing
// of it is left behind). Calling it again is harmless. A daemon must check
// it: without it the loop neither wakes for signals nor reaps children.
int uloop_init(void);
// Runs passes until uloop_end or a termination signal; returns 0, or the
// number of the signal that ended the loop. A termination signal caught
// since uloop_init and not yet consumed by a run ends this run at once (a
// daemon told to stop while starting up stops); a uloop_end made before the
// run does not.
int uloop_run(void);
// Same, but returns after at most timeout_ms milliseconds (-1: no limit).
int uloop_run_timeout(int timeout_ms);
static inline void uloop_end(void)
{
	uloop_cancelled = true;
}
// Puts back the signal dispositions the loop replaced (SIGPIPE stays
// ignored), closes the epoll descriptor and the waker pipe, disarms every
// timer and drops every process and signal watch.
void uloop_done(void);

// Registers (or updates) u for the given flags; flags without any event
// bit remove it. Makes the descriptor non-blocking unless ULOOP_BLOCKING.
// 0, or -1 on failure.
int uloop_fd_add(struct uloop_fd *u, unsigned int flags);
// Stops watching u (and drops events already fetched for it); 0, or -1
// when it was not registered.
int uloop_fd_delete(struct uloop_fd *u);

// Arms t at its `time`; -1 when it is already armed.
int uloop_timeout_add(struct uloop_timeout *t);
// Disarms t if armed and arms it to expire msecs milliseconds from now.
int uloop_timeout_set(struct uloop_timeout *t, int msecs);
// Disarms t; 0, or -1 when it was not armed.
int uloop_timeout_cancel(struct uloop_timeout *t);
// Milliseconds until t expires (0 when overdue), -1 when not armed.
int uloop_timeout_remaining(struct uloop_timeout *t);
int64_t uloop_timeout_remaining64(struct uloop_timeout *t);

// Watches p->pid (the watch list is sorted by pid); 0, or -1 when already watched.
int uloop_process_add(struct uloop_process *p);
// Stops watching; 0, or -1 when not watched.
int uloop_process_delete(struct uloop_process *p);

// Watches s->signo: from now on the signal is caught and s->cb runs from
// the loop. A watched SIGINT or SIGTERM no longer ends the loop by itself
// (the callback decides, e.g. with uloop_end). SIGCHLD belongs to the
// loop's reaping, SIGKILL and SIGSTOP cannot be caught: -EINVAL, as for a
// number that is no signal; -EALREADY when s is watched already; -ENOSPC
// beyond ULOOP_SIGNAL_MAX_WATCHES; the error of sigaction otherwise. 0 on
// success.
int uloop_signal_add(struct uloop_signal *s);
// Stops watching; the last watch of a signal the loop does not own puts
// its earlier disposition back. 0, or -ENOENT when not watched.
int uloop_signal_delete(struct uloop_signal *s);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
