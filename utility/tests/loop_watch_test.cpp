// Owner-typed watches: each calls its owner's member function from the
// loop, deregisters when destroyed, and reports errors as negative errno.
// Signals arrive through the loop, never in signal context.
#include "loop_fixture.h"
#include "loop_watch.h"
#include "spawn.h"
#include "unique_fd.h"

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

struct reader {
	std::vector<reader *> *trace;
	fd_watch<reader> watch{this, &reader::on_readable};
	std::unique_ptr<reader> *other = nullptr; // destroyed by the callback

	void on_readable(unsigned int events)
	{
		EXPECT_TRUE(events & ULOOP_READ);
		char c;
		EXPECT_EQ(1, read(watch.descriptor(), &c, 1));
		trace->push_back(this);
		if (other)
			other->reset();
		uloop_end();
	}
};

using fd_watches = loop_test;

TEST_F(fd_watches, owner_is_called_and_a_destroyed_watch_never_again)
{
	std::vector<reader *> trace;
	pipe_ends a, b;
	auto first = std::make_unique<reader>(), second = std::make_unique<reader>();
	first->trace = second->trace = &trace;
	first->other = &second;
	second->other = &first;
	ASSERT_EQ(0, first->watch.add(a.read.get(), ULOOP_READ));
	ASSERT_EQ(0, second->watch.add(b.read.get(), ULOOP_READ));
	ASSERT_EQ(1, write(a.write.get(), "x", 1));
	ASSERT_EQ(1, write(b.write.get(), "y", 1));
	// Both events come in one fetch; whichever runs first destroys the
	// other, whose fetched event must then be dropped.
	uloop_run_timeout(run_bound_ms);
	ASSERT_EQ(1u, trace.size());
	EXPECT_TRUE(!first != !second);
	uloop_run_timeout(100);
	EXPECT_EQ(1u, trace.size());
}

TEST_F(fd_watches, errors_are_negative_errno_and_remove_is_harmless)
{
	std::vector<reader *> trace;
	reader r{&trace};
	EXPECT_EQ(-EBADF, r.watch.add(-1, ULOOP_READ));
	EXPECT_FALSE(r.watch.watching());
	r.watch.remove();
	pipe_ends p;
	ASSERT_EQ(0, r.watch.add(p.read.get(), ULOOP_READ));
	EXPECT_TRUE(r.watch.watching());
	EXPECT_EQ(0, r.watch.update(0)); // no event: removed
	EXPECT_FALSE(r.watch.watching());
}

struct ticker {
	int fired = 0;
	timer_watch<ticker> timer{this, &ticker::on_timer};
	void on_timer()
	{
		if (++fired < 3)
			timer.set(0); // the callback may arm its own timer again
		else
			uloop_end();
	}
};

using timer_watches = loop_test;

TEST_F(timer_watches, owner_is_called_and_may_rearm)
{
	ticker t;
	EXPECT_FALSE(t.timer.pending());
	EXPECT_EQ(-1, t.timer.remaining());
	t.timer.set(0);
	EXPECT_TRUE(t.timer.pending());
	uloop_run_timeout(run_bound_ms);
	EXPECT_EQ(3, t.fired);
	EXPECT_FALSE(t.timer.pending());
}

TEST_F(timer_watches, a_destroyed_or_cancelled_timer_never_fires)
{
	auto gone = std::make_unique<ticker>();
	gone->timer.set(0);
	gone.reset();
	ticker cancelled;
	cancelled.timer.set(0);
	cancelled.timer.cancel();
	cancelled.timer.cancel(); // harmless twice
	ticker ender;
	ender.fired = 2; // ends the loop at its first call
	ender.timer.set(1);
	uloop_run_timeout(run_bound_ms);
	EXPECT_EQ(0, cancelled.fired);
	EXPECT_EQ(3, ender.fired);
}

TEST_F(timer_watches, remaining_counts_down_from_the_time_set)
{
	ticker t;
	t.timer.set(60000);
	int64_t left = t.timer.remaining();
	EXPECT_GT(left, 0);
	EXPECT_LE(left, 60000);
}

struct parent {
	int status = -1;
	child_watch<parent> child{this, &parent::on_exit};
	void on_exit(int wait_status)
	{
		status = wait_status;
		uloop_end();
	}
};

using child_watches = loop_test;

TEST_F(child_watches, owner_gets_the_wait_status_once_reaped)
{
	parent p;
	pid_t pid = fork();
	if (pid == 0)
		_exit(3);
	ASSERT_EQ(0, p.child.watch(pid));
	EXPECT_EQ(-EBUSY, p.child.watch(pid));
	EXPECT_TRUE(p.child.pending());
	uloop_run_timeout(run_bound_ms);
	EXPECT_FALSE(p.child.pending());
	EXPECT_EQ(pid, p.child.pid());
	EXPECT_EQ(3, exit_code_of(p.status));
}

TEST_F(child_watches, a_destroyed_watch_is_not_called_and_the_child_is_still_reaped)
{
	pid_t pid = fork();
	if (pid == 0)
		_exit(0);
	{
		parent gone;
		ASSERT_EQ(0, gone.child.watch(pid));
	}
	// The first child must have exited before the loop's reaping pass, or
	// that pass may find it still running; WNOWAIT leaves it to the loop.
	siginfo_t info{};
	ASSERT_EQ(0, waitid(P_PID, pid, &info, WEXITED | WNOWAIT));
	parent p;
	pid_t second = fork();
	if (second == 0)
		_exit(1);
	ASSERT_EQ(0, p.child.watch(second));
	while (p.child.pending())
		uloop_run_timeout(run_bound_ms);
	EXPECT_EQ(1, exit_code_of(p.status));
	// The loop reaped the unwatched child as well.
	errno = 0;
	EXPECT_EQ(-1, waitpid(pid, nullptr, WNOHANG));
	EXPECT_EQ(ECHILD, errno);
}

struct signal_owner {
	std::vector<int> got;
	bool end_loop = true;
	signal_watch<signal_owner> watch{this, &signal_owner::on_signal};
	void on_signal(int signo)
	{
		got.push_back(signo);
		if (end_loop)
			uloop_end();
	}
};

// Runs the loop until the owner has seen a signal.
void run_until_signalled(signal_owner &o)
{
	while (o.got.empty())
		if (uloop_run_timeout(run_bound_ms) != 0 || o.got.empty())
			break;
}

using signal_watches = loop_test;

TEST_F(signal_watches, callback_runs_from_the_loop_not_in_the_handler)
{
	signal_owner o;
	ASSERT_EQ(0, o.watch.watch(SIGUSR1));
	raise(SIGUSR1);
	raise(SIGUSR1);
	EXPECT_TRUE(o.got.empty()); // nothing ran inside raise
	run_until_signalled(o);
	// Two arrivals before one pass run the callback once.
	EXPECT_EQ(std::vector<int>{SIGUSR1}, o.got);
}

TEST_F(signal_watches, a_watched_termination_signal_does_not_end_the_loop_by_itself)
{
	signal_owner o;
	o.end_loop = false;
	ASSERT_EQ(0, o.watch.watch(SIGTERM));
	ticker ender;
	ender.fired = 2;
	raise(SIGTERM);
	ender.timer.set(50);
	EXPECT_EQ(0, uloop_run_timeout(run_bound_ms)); // not ended by the signal
	EXPECT_EQ(std::vector<int>{SIGTERM}, o.got);
	EXPECT_EQ(3, ender.fired);
}

TEST_F(signal_watches, the_last_stop_and_loop_shutdown_put_the_disposition_back)
{
	struct sigaction before {
	}, now{};
	sigaction(SIGUSR2, nullptr, &before);
	ASSERT_EQ(SIG_DFL, before.sa_handler);
	signal_owner a, b;
	ASSERT_EQ(0, a.watch.watch(SIGUSR2));
	ASSERT_EQ(0, b.watch.watch(SIGUSR2));
	a.watch.stop();
	sigaction(SIGUSR2, nullptr, &now);
	EXPECT_NE(SIG_DFL, now.sa_handler); // b still watches
	b.watch.stop();
	sigaction(SIGUSR2, nullptr, &now);
	EXPECT_EQ(SIG_DFL, now.sa_handler);

	ASSERT_EQ(0, a.watch.watch(SIGHUP));
	uloop_done();
	EXPECT_FALSE(a.watch.watching());
	sigaction(SIGHUP, nullptr, &now);
	EXPECT_EQ(SIG_DFL, now.sa_handler);
	ASSERT_EQ(0, uloop_init());
}

TEST_F(signal_watches, refused_signals)
{
	struct refused_case {
		int signo;
		int rc;
	};
	static const refused_case cases[] = {
	        {0, -EINVAL},       {-1, -EINVAL},      {NSIG, -EINVAL},
	        {SIGKILL, -EINVAL}, {SIGSTOP, -EINVAL}, {SIGCHLD, -EINVAL},
	};
	for (auto &c : cases) {
		signal_owner o;
		EXPECT_EQ(c.rc, o.watch.watch(c.signo)) << c.signo;
		EXPECT_FALSE(o.watch.watching()) << c.signo;
	}
	signal_owner o;
	ASSERT_EQ(0, o.watch.watch(SIGHUP));
	EXPECT_EQ(-EALREADY, o.watch.watch(SIGHUP));
	std::vector<std::unique_ptr<signal_owner>> many;
	for (int i = 1; i < ULOOP_SIGNAL_MAX_WATCHES; i++) {
		many.push_back(std::make_unique<signal_owner>());
		EXPECT_EQ(0, many.back()->watch.watch(SIGHUP));
	}
	signal_owner one_too_many;
	EXPECT_EQ(-ENOSPC, one_too_many.watch.watch(SIGHUP));
}

} // namespace
