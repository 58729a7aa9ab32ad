// The loop core: set-up and tear-down, signals, and the pass.
//
// Signal handlers (uloop_signal.cpp) only set flags and write a byte to the waker pipe, which
// sits in the epoll set, so a signal always ends the wait; the work happens
// in the pass that follows.
#include "uloop_internal.h"

#include "mono_clock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

bool uloop_cancelled = false;
bool uloop_handle_sigchld = true;

namespace uloop_internal
{

loop_state loop;
volatile int sigchld_flagged = 0;
volatile int terminating_signal = 0;

timeval now()
{
	return monotonic_timeval();
}

int64_t diff_ms(const timeval &a, const timeval &b)
{
	return ((int64_t)a.tv_sec - b.tv_sec) * 1000 + ((int64_t)a.tv_usec - b.tv_usec) / 1000;
}

} // namespace uloop_internal

using namespace uloop_internal;

namespace
{

// SIGINT and SIGTERM end the loop, SIGCHLD starts the reaping; nothing is
// left half installed when one of them cannot be taken.
int install_signals()
{
	int rc = install_handler(SIGINT);
	if (rc == 0)
		rc = install_handler(SIGTERM);
	if (rc == 0 && uloop_handle_sigchld)
		rc = install_handler(SIGCHLD);
	if (rc < 0) {
		restore_all_signals();
		return rc;
	}
	// Writes to a closed peer must fail with EPIPE instead of killing the daemon.
	signal(SIGPIPE, SIG_IGN);
	return 0;
}

int make_waker()
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0)
		return -1;
	loop.waker_read = fds[0];
	loop.waker_write = fds[1];
	epoll_event ev = {};
	ev.events = EPOLLIN;
	ev.data.ptr = nullptr; // the one registration without a uloop_fd
	return epoll_ctl(loop.epoll_fd, EPOLL_CTL_ADD, loop.waker_read, &ev);
}

void close_fd(int &fd)
{
	if (fd >= 0)
		close(fd);
	fd = -1;
}

} // namespace

int uloop_init(void)
{
	if (loop.epoll_fd >= 0)
		return 0;
	loop.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
	if (loop.epoll_fd < 0)
		return -errno;
	int rc = make_waker() < 0 ? -errno : install_signals();
	if (rc < 0) {
		close_fd(loop.waker_read);
		close_fd(loop.waker_write);
		close_fd(loop.epoll_fd);
		return rc;
	}
	loop.fetched_count = loop.fetched_next = 0;
	return 0;
}

void uloop_done(void)
{
	drop_all_signal_watches();
	restore_all_signals();
	close_fd(loop.epoll_fd);
	close_fd(loop.waker_read);
	close_fd(loop.waker_write);
	loop.fetched_count = loop.fetched_next = 0;
	drop_all_timers();
	drop_all_processes();
	sigchld_flagged = 0;
	terminating_signal = 0;
}

namespace
{

// One pass: due timers, then reaping, then at most one descriptor callback.
void run_pass(const timeval *deadline)
{
	timeval at = now();
	run_due_timers(at);
	if (uloop_cancelled)
		return;
	if (sigchld_flagged) {
		sigchld_flagged = 0;
		reap_children();
		if (uloop_cancelled)
			return;
	}
	dispatch_signals();
	if (uloop_cancelled)
		return;
	at = now();
	int timeout = next_timer_ms(at);
	if (deadline) {
		int64_t left = diff_ms(*deadline, at);
		if (left < 0)
			left = 0;
		if (timeout < 0 || left < timeout)
			timeout = (int)left;
	}
	dispatch_one_event(timeout);
}

} // namespace

int uloop_run_timeout(int timeout_ms)
{
	if (uloop_init() < 0)
		return -1;
	// Only uloop_end's request is cleared: a termination signal caught
	// since the last run returned (say between uloop_init and this call)
	// ends this run at once instead of being forgotten. The fence keeps the
	// compiler from moving the clearing past the look at the signal.
	uloop_cancelled = false;
	__atomic_signal_fence(__ATOMIC_SEQ_CST);
	if (terminating_signal)
		uloop_cancelled = true;
	timeval deadline = now();
	if (timeout_ms >= 0) {
		deadline.tv_sec += timeout_ms / 1000;
		deadline.tv_usec += (timeout_ms % 1000) * 1000;
		if (deadline.tv_usec >= 1000000) {
			deadline.tv_sec++;
			deadline.tv_usec -= 1000000;
		}
	}
	while (!uloop_cancelled) {
		run_pass(timeout_ms >= 0 ? &deadline : nullptr);
		if (timeout_ms >= 0 && diff_ms(deadline, now()) <= 0)
			break;
	}
	// Taken in one step, so that a signal arriving now ends the next run.
	return __atomic_exchange_n(&terminating_signal, 0, __ATOMIC_SEQ_CST);
}

int uloop_run(void)
{
	return uloop_run_timeout(-1);
}
