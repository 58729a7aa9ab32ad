// Signals: the loop's own (SIGINT and SIGTERM end the loop, SIGCHLD starts
// the reaping) and the watches daemons add for the others.
//
// Every caught signal goes to one handler, which only sets flags and writes
// a byte to the waker pipe, so the wait ends at once; the watches'
// callbacks then run from the pass that follows, never in signal context,
// where a daemon could not safely save files, reload rules or allocate.
// A watched SIGINT or SIGTERM goes to its watches instead of ending the loop.
#include "uloop_internal.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

using namespace uloop_internal;

namespace
{

struct disposition {
	bool installed = false;
	struct sigaction old {
	};
};

disposition dispositions[NSIG];
list_head signal_watches = LIST_HEAD_INIT(signal_watches);
volatile sig_atomic_t watch_count[NSIG];
volatile sig_atomic_t flagged[NSIG];
volatile sig_atomic_t any_flagged = 0;

void on_signal(int signo)
{
	if (signo == SIGCHLD) {
		sigchld_flagged = 1;
	} else if (watch_count[signo]) {
		flagged[signo] = 1;
		any_flagged = 1;
	} else if (signo == SIGINT || signo == SIGTERM) {
		terminating_signal = signo;
		uloop_cancelled = true;
	}
	wake();
}

bool loop_owns(int signo)
{
	return loop.epoll_fd >= 0 &&
	       (signo == SIGINT || signo == SIGTERM || (signo == SIGCHLD && uloop_handle_sigchld));
}

void restore(int signo)
{
	disposition &d = dispositions[signo];
	if (d.installed)
		sigaction(signo, &d.old, nullptr);
	d.installed = false;
}

bool watched(const uloop_signal *s)
{
	uloop_signal *w;
	list_for_each_entry(w, &signal_watches, list)
	{
		if (w == s)
			return true;
	}
	return false;
}

} // namespace

namespace uloop_internal
{

void wake()
{
	int saved_errno = errno;
	if (loop.waker_write >= 0) {
		ssize_t ignored = write(loop.waker_write, "w", 1);
		(void)ignored;
	}
	errno = saved_errno;
}

int install_handler(int signo)
{
	disposition &d = dispositions[signo];
	if (d.installed)
		return 0;
	struct sigaction sa = {};
	sa.sa_handler = on_signal;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	if (sigaction(signo, &sa, &d.old) < 0)
		return -errno;
	d.installed = true;
	return 0;
}

void put_back_dispositions()
{
	for (int signo = 1; signo < NSIG; signo++)
		if (dispositions[signo].installed)
			sigaction(signo, &dispositions[signo].old, nullptr);
}

void restore_all_signals()
{
	for (int signo = 1; signo < NSIG; signo++)
		restore(signo);
}

void dispatch_signals()
{
	if (!any_flagged)
		return;
	any_flagged = 0;
	for (int signo = 1; signo < NSIG; signo++) {
		if (!flagged[signo])
			continue;
		flagged[signo] = 0;
		// A callback may delete its own or another watch, or add one, so
		// the list is walked afresh after every call and each watch runs
		// once per arrival.
		uloop_signal *batch[ULOOP_SIGNAL_MAX_WATCHES];
		int n = 0;
		uloop_signal *w;
		list_for_each_entry(w, &signal_watches, list)
		{
			if (w->signo == signo)
				batch[n++] = w;
		}
		for (int i = 0; i < n; i++)
			if (watched(batch[i]) && batch[i]->cb)
				batch[i]->cb(batch[i]);
	}
}

void drop_all_signal_watches()
{
	while (!list_empty(&signal_watches))
		uloop_signal_delete(list_first_entry(&signal_watches, uloop_signal, list));
	any_flagged = 0;
	for (int signo = 1; signo < NSIG; signo++)
		flagged[signo] = 0;
}

} // namespace uloop_internal

int uloop_signal_add(uloop_signal *s)
{
	if (s->pending)
		return -EALREADY;
	int signo = s->signo;
	if (signo <= 0 || signo >= NSIG || signo == SIGKILL || signo == SIGSTOP || signo == SIGCHLD)
		return -EINVAL;
	if (watch_count[signo] >= ULOOP_SIGNAL_MAX_WATCHES)
		return -ENOSPC;
	if (int rc = install_handler(signo); rc < 0)
		return rc;
	list_add_tail(&s->list, &signal_watches);
	s->pending = true;
	watch_count[signo] = watch_count[signo] + 1;
	return 0;
}

int uloop_signal_delete(uloop_signal *s)
{
	if (!s->pending)
		return -ENOENT;
	list_del(&s->list);
	s->pending = false;
	int signo = s->signo;
	watch_count[signo] = watch_count[signo] - 1;
	if (!watch_count[signo] && !loop_owns(signo))
		restore(signo);
	return 0;
}
