// State shared by the parts of the event loop (loop core, descriptors,
// timers, processes). One loop per process.
#pragma once

#include "uloop.h"

#include <sys/epoll.h>

namespace uloop_internal
{

constexpr int max_events = 10;

struct fetched_event {
	uloop_fd *fd; // NULL once the descriptor was deleted after fetching
	unsigned int events;
	bool error;
	bool eof;
};

struct loop_state {
	int epoll_fd = -1;
	int waker_read = -1;
	int waker_write = -1;
	fetched_event fetched[max_events];
	int fetched_count = 0;
	int fetched_next = 0;
	list_head processes = LIST_HEAD_INIT(processes);
};

extern loop_state loop;
extern volatile int sigchld_flagged;
extern volatile int terminating_signal;

// Monotonic now as a timeval.
timeval now();
int64_t diff_ms(const timeval &a, const timeval &b);

// Runs every due timer, in order of expiry.
void run_due_timers(const timeval &at);
// Milliseconds until the first timer expires, -1 when none is armed.
int next_timer_ms(const timeval &at);
void drop_all_timers();

// The one signal handler of the loop, installed once per signal; 0 or
// negative errno.
int install_handler(int signo);
void restore_all_signals();
// Puts back, in a child sharing the daemon's memory (vfork), the
// dispositions the loop's handlers replaced, for the program it runs. It
// only reads the loop's records and makes system calls, so the records
// stay as they are for the daemon: safe in a vfork child.
void put_back_dispositions();
// Runs the watches of every signal that arrived since the last pass.
void dispatch_signals();
void drop_all_signal_watches();
// Ends the wait of the current pass; safe in a signal handler.
void wake();

void reap_children();
void drop_all_processes();

// Fetches (waiting at most timeout_ms) and dispatches one descriptor event.
void dispatch_one_event(int timeout_ms);
void forget_fetched(uloop_fd *u);

} // namespace uloop_internal
