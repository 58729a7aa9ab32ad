// The loop core: set-up and tear-down, signals, and the pass.
//
// Signal handlers only set flags and write a byte to the waker pipe, which
// sits in the epoll set, so a signal always ends the wait; the work happens
// in the pass that follows.
#include "uloop_internal.h"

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
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return timeval{ts.tv_sec, ts.tv_nsec / 1000};
}

int64_t diff_ms(const timeval &a, const timeval &b)
{
	return ((int64_t)a.tv_sec - b.tv_sec) * 1000 + ((int64_t)a.tv_usec - b.tv_usec) / 1000;
}

} // namespace uloop_internal

using namespace uloop_internal;

namespace
{

struct saved_signal {
	int signo;
	bool installed;
	struct sigaction old;
};

saved_signal saved[] = {{SIGINT, false, {}}, {SIGTERM, false, {}}, {SIGCHLD, false, {}}};

void wake()
{
	int saved_errno = errno;
	if (loop.waker_write >= 0) {
		ssize_t ignored = write(loop.waker_write, "w", 1);
		(void)ignored;
	}
	errno = saved_errno;
}

void on_terminate(int signo)
{
	terminating_signal = signo;
	uloop_cancelled = true;
	wake();
}

void on_sigchld(int)
{
	sigchld_flagged = 1;
	wake();
}

void install(saved_signal &s, void (*handler)(int))
{
	struct sigaction sa = {};
	sa.sa_handler = handler;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	if (sigaction(s.signo, &sa, &s.old) == 0)
		s.installed = true;
}

void install_signals()
{
	install(saved[0], on_terminate);
	install(saved[1], on_terminate);
	if (uloop_handle_sigchld)
		install(saved[2], on_sigchld);
	// Writes to a closed peer must fail with EPIPE instead of killing the daemon.
	signal(SIGPIPE, SIG_IGN);
}

void restore_signals()
{
	for (auto &s : saved) {
		if (s.installed)
			sigaction(s.signo, &s.old, nullptr);
		s.installed = false;
	}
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
		return -1;
	if (make_waker() < 0) {
		close_fd(loop.waker_read);
		close_fd(loop.waker_write);
		close_fd(loop.epoll_fd);
		return -1;
	}
	loop.fetched_count = loop.fetched_next = 0;
	install_signals();
	return 0;
}

void uloop_done(void)
{
	restore_signals();
	close_fd(loop.epoll_fd);
	close_fd(loop.waker_read);
	close_fd(loop.waker_write);
	loop.fetched_count = loop.fetched_next = 0;
	drop_all_timers();
	drop_all_processes();
	sigchld_flagged = 0;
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
	uloop_cancelled = false;
	terminating_signal = 0;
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
	return terminating_signal;
}

int uloop_run(void)
{
	return uloop_run_timeout(-1);
}
