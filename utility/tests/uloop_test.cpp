// Event loop: the order within one pass, timers, process watches and the
// restoring of signal dispositions.
#include "loop_fixture.h"

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Drives the loop's C interface with callbacks that record what ran in variables at file level,
// which the tests then compare with the expected order or count. Work is usually made ready before
// the loop runs, through past expiry times, bytes already in pipes or children that have already
// exited, so the order does not hang on timing. The recording variables outlive a test, so tests
// that compare trace or fired clear them first. Watches are mostly locals of the test, and those
// still registered at its end are removed before they go out of scope.
std::vector<std::string> trace;

// The loop knows only the embedded timer; the callback gets back to the name through container_of,
// so a timer given to record_timer must be part of this struct.
struct named_timer {
	uloop_timeout t = {};
	const char *name;
};

void record_timer(uloop_timeout *t)
{
	trace.push_back(container_of(t, named_timer, t)->name);
}

// Lives at file level because on_readable arms it from inside the loop, where the test's locals
// are out of reach.
named_timer between{{}, "timer armed by the first descriptor"};

struct named_fd {
	uloop_fd u = {};
	int write_end = -1;
};

int fd_callbacks = 0;

// Both pipes are readable from the start. The first call arms a timer with no delay and the second
// ends the loop, so the trace shows whether the timer got its turn between two descriptors fetched
// together.
void on_readable(uloop_fd *u, unsigned int)
{
	char c;
	EXPECT_EQ(1, read(u->fd, &c, 1));
	trace.push_back("descriptor");
	if (++fd_callbacks == 1) {
		between.t.cb = record_timer;
		uloop_timeout_set(&between.t, 0);
	} else {
		uloop_end();
	}
}

void on_child(uloop_process *, int status)
{
	trace.push_back("child " + std::to_string(WEXITSTATUS(status)));
}

// Adds the offset in microseconds before splitting, so a borrow from the seconds comes out right:
// at 12.000500 s, -2 ms gives 11998500 us, that is 11 s and 998500 us.
timeval offset_from_now(int ms)
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	int64_t us = (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000 + (int64_t)ms * 1000;
	return timeval{(time_t)(us / 1000000), (suseconds_t)(us % 1000000)};
}

// Waiting here guarantees that the child is already a zombie when the loop starts, while WNOWAIT
// leaves the reaping to the loop. The child uses _exit so that it does not run the test program's
// exit handlers or flush its copied output buffers.
pid_t exited_child(int code)
{
	pid_t pid = fork();
	if (pid == 0)
		_exit(code);
	siginfo_t info;
	waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT); // exited, not yet reaped
	return pid;
}

using uloop_pass = loop_test;

TEST_F(uloop_pass, timers_by_expiry_then_reaping_then_one_descriptor)
{
	trace.clear();
	fd_callbacks = 0;
	named_fd fds[2];
	for (auto &f : fds) {
		int p[2];
		ASSERT_EQ(0, pipe(p));
		ASSERT_EQ(1, write(p[1], "x", 1));
		f.u.fd = p[0];
		f.write_end = p[1];
		f.u.cb = on_readable;
		ASSERT_EQ(0, uloop_fd_add(&f.u, ULOOP_READ));
	}
	// Added in the reverse of their expiry order, so a loop that kept insertion order would fail.
	named_timer later{{}, "timer due 2 ms ago"}, earlier{{}, "timer due 5 ms ago"};
	later.t.cb = earlier.t.cb = record_timer;
	later.t.time = offset_from_now(-2);
	earlier.t.time = offset_from_now(-5);
	ASSERT_EQ(0, uloop_timeout_add(&later.t));
	ASSERT_EQ(0, uloop_timeout_add(&earlier.t));
	uloop_process child = {};
	child.pid = exited_child(3);
	child.cb = on_child;
	ASSERT_EQ(0, uloop_process_add(&child));

	// The second descriptor callback ends the run; the 2 s are only a bound.
	uloop_run_timeout(2000);

	const std::vector<std::string> expect = {"timer due 5 ms ago",
	                                         "timer due 2 ms ago",
	                                         "child 3",
	                                         "descriptor",
	                                         "timer armed by the first descriptor",
	                                         "descriptor"};
	EXPECT_EQ(expect, trace);
	// The watches are locals, so they leave the loop before their descriptors are closed and the
	// array goes out of scope.
	for (auto &f : fds) {
		uloop_fd_delete(&f.u);
		close(f.u.fd);
		close(f.write_end);
	}
}

// A descriptor deleted after its event was fetched gets no callback.
struct pair_fd {
	uloop_fd u = {};
	pair_fd *other = nullptr;
	int calls = 0;
};

// Whichever callback runs first removes the other watch and clears its back pointer, so a wrongly
// delivered second call would still be counted but would delete nothing. The test can therefore
// sum both counters without knowing which came first.
void delete_the_other(uloop_fd *u, unsigned int)
{
	pair_fd *self = container_of(u, pair_fd, u);
	char c;
	EXPECT_EQ(1, read(u->fd, &c, 1));
	self->calls++;
	if (self->other) {
		uloop_fd_delete(&self->other->u);
		self->other->other = nullptr;
	}
	uloop_end();
}

TEST_F(uloop_pass, deleted_descriptor_loses_its_fetched_event)
{
	pair_fd a, b;
	a.other = &b;
	b.other = &a;
	int pa[2], pb[2];
	ASSERT_EQ(0, pipe(pa));
	ASSERT_EQ(0, pipe(pb));
	ASSERT_EQ(1, write(pa[1], "x", 1));
	ASSERT_EQ(1, write(pb[1], "x", 1));
	a.u.fd = pa[0];
	b.u.fd = pb[0];
	a.u.cb = b.u.cb = delete_the_other;
	uloop_fd_add(&a.u, ULOOP_READ);
	uloop_fd_add(&b.u, ULOOP_READ);
	uloop_run_timeout(500);
	// A second, short run gives a leftover event the chance to show up as a second call.
	uloop_run_timeout(50);
	EXPECT_EQ(1, a.calls + b.calls);
	uloop_fd_delete(&a.u);
	uloop_fd_delete(&b.u);
	for (int fd : {pa[0], pa[1], pb[0], pb[1]})
		close(fd);
}

// A pipe whose writer went away: without error reports the reader is
// called as readable and its read meets the end.
int hangup_reads = -1;

// Removes its own watch from within the callback, since the hang-up condition stays on the
// descriptor after the read.
void read_after_hangup(uloop_fd *u, unsigned int events)
{
	EXPECT_TRUE(events & ULOOP_READ);
	EXPECT_TRUE(u->error);
	char c;
	hangup_reads = (int)read(u->fd, &c, 1);
	uloop_fd_delete(u);
	uloop_end();
}

TEST_F(uloop_pass, hang_up_reaches_a_plain_reader_as_readable)
{
	int p[2];
	ASSERT_EQ(0, pipe(p));
	uloop_fd u = {};
	u.fd = p[0];
	u.cb = read_after_hangup;
	ASSERT_EQ(0, uloop_fd_add(&u, ULOOP_READ));
	// Nothing was ever written, so the read must return 0. The initial -1 in hangup_reads would
	// reveal a callback that was not called.
	close(p[1]);
	uloop_run_timeout(500);
	EXPECT_EQ(0, hangup_reads);
	close(p[0]);
}

using uloop_timers = loop_test;

// Ownership ends here: the loop may not touch the timer once it has called this.
void free_self(uloop_timeout *t)
{
	trace.push_back("freed");
	delete t;
}

TEST_F(uloop_timers, callback_may_free_its_timer)
{
	trace.clear();
	auto *t = new uloop_timeout{};
	t->cb = free_self;
	uloop_timeout_set(t, 0);
	uloop_run_timeout(20);
	EXPECT_EQ(std::vector<std::string>{"freed"}, trace);
}

int rearms = 0;

// The timer must already count as not pending on entry, so that setting it again arms it afresh.
// Calls one and two re-arm, the third ends the loop.
void rearm_three_times(uloop_timeout *t)
{
	EXPECT_FALSE(t->pending);
	if (++rearms < 3)
		uloop_timeout_set(t, 1);
	else
		uloop_end();
}

TEST_F(uloop_timers, callback_may_rearm_its_timer)
{
	rearms = 0;
	uloop_timeout t = {};
	t.cb = rearm_three_times;
	uloop_timeout_set(&t, 1);
	uloop_run_timeout(1000);
	EXPECT_EQ(3, rearms);
}

TEST_F(uloop_timers, set_cancel_and_remaining)
{
	uloop_timeout t = {};
	EXPECT_EQ(-1, uloop_timeout_cancel(&t));
	EXPECT_EQ(-1, uloop_timeout_remaining(&t));
	ASSERT_EQ(0, uloop_timeout_set(&t, 5000));
	EXPECT_TRUE(t.pending);
	EXPECT_EQ(-1, uloop_timeout_add(&t)); // already armed
	// Leaves 100 ms of slack for a slow machine.
	EXPECT_GT(uloop_timeout_remaining(&t), 4900);
	ASSERT_EQ(0, uloop_timeout_set(&t, 100)); // re-arming replaces
	EXPECT_LE(uloop_timeout_remaining(&t), 100);
	EXPECT_EQ(0, uloop_timeout_cancel(&t));
	EXPECT_FALSE(t.pending);
	EXPECT_EQ(-1, uloop_timeout_cancel(&t));
}

// Holds pointers into a test's own vector, so the entries are stale once that test returns.
std::vector<uloop_timeout *> fired;

void record_fired(uloop_timeout *t)
{
	fired.push_back(t);
}

TEST_F(uloop_timers, many_mixed_delays_fire_in_expiry_order)
{
	fired.clear();
	// A fixed seed gives the same delays on every run.
	std::mt19937 rng(7);
	// Sized once and not grown afterwards, because the loop keeps the addresses of the elements.
	std::vector<uloop_timeout> timers(300);
	for (auto &t : timers) {
		t.cb = record_fired;
		uloop_timeout_set(&t, (int)(rng() % 30));
	}
	// Cancel and re-arm some, to mix the index up.
	for (size_t i = 0; i < timers.size(); i += 7)
		uloop_timeout_cancel(&timers[i]);
	// Every second cancelled timer comes back: 43 are cancelled and 22 of them re-armed, so 279 of
	// 300 stay armed.
	for (size_t i = 0; i < timers.size(); i += 14)
		uloop_timeout_set(&timers[i], (int)(rng() % 30));
	size_t armed = 0;
	for (auto &t : timers)
		armed += t.pending;
	for (int i = 0; i < 100 && fired.size() < armed; i++)
		uloop_run_timeout(20);
	ASSERT_EQ(armed, fired.size());
	// Equal expiry times are allowed, as several timers can share one; only a step backwards
	// fails.
	for (size_t i = 1; i < fired.size(); i++) {
		const timeval &a = fired[i - 1]->time, &b = fired[i]->time;
		EXPECT_TRUE(a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec <= b.tv_usec)) << i;
	}
}

TEST_F(uloop_timers, explicit_past_expiry_while_others_wait_still_comes_first)
{
	trace.clear();
	named_timer later{{}, "in 10 s"}, past1{{}, "5 ms ago"}, past2{{}, "2 ms ago"};
	later.t.cb = past1.t.cb = past2.t.cb = record_timer;
	uloop_timeout_set(&later.t, 10000);
	uloop_run_timeout(5); // the heap has moved on to the waiting timer
	past2.t.time = offset_from_now(-2);
	past1.t.time = offset_from_now(-5);
	uloop_timeout_add(&past2.t);
	uloop_timeout_add(&past1.t);
	uloop_run_timeout(50);
	EXPECT_EQ((std::vector<std::string>{"5 ms ago", "2 ms ago"}), trace);
	EXPECT_TRUE(later.t.pending);
	// Still armed and a local, so it must go before the fixture's teardown, which runs after the
	// test body's variables are gone.
	uloop_timeout_cancel(&later.t);
}

TEST_F(uloop_timers, cancelling_the_earliest_keeps_the_order_of_the_rest)
{
	fired.clear();
	std::vector<uloop_timeout> timers(50);
	for (size_t i = 0; i < timers.size(); i++) {
		timers[i].cb = record_fired;
		// All offsets lie in the past but do not follow the index: 9 gets -82 ms, 10 gets -110 ms.
		timers[i].time = offset_from_now(-100 + (int)(i % 10) * 3 - (int)i);
		uloop_timeout_add(&timers[i]);
	}
	uloop_timeout_cancel(&timers[49]); // the earliest
	uloop_timeout_cancel(&timers[0]);
	uloop_run_timeout(20);
	ASSERT_EQ(48u, fired.size());
	for (size_t i = 1; i < fired.size(); i++) {
		const timeval &a = fired[i - 1]->time, &b = fired[i]->time;
		EXPECT_TRUE(a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec <= b.tv_usec)) << i;
	}
}

void raise_term(uloop_timeout *)
{
	raise(SIGTERM);
}

TEST_F(uloop_timers, termination_signal_ends_the_run_with_its_number)
{
	uloop_timeout t = {};
	t.cb = raise_term;
	uloop_timeout_set(&t, 0);
	EXPECT_EQ(SIGTERM, uloop_run());
}

void end_loop(uloop_timeout *)
{
	uloop_end();
}

// A daemon sets up between uloop_init and uloop_run; a SIGTERM in that
// window must still stop it, and only once.
TEST_F(uloop_timers, termination_signal_before_the_run_ends_that_run_alone)
{
	// The fixture has already initialised the loop, so its handler takes the signal; under the
	// default action the test program would die here.
	raise(SIGTERM);
	EXPECT_EQ(SIGTERM, uloop_run_timeout(5000));
	uloop_timeout t = {};
	t.cb = end_loop;
	uloop_timeout_set(&t, 0);
	EXPECT_EQ(0, uloop_run_timeout(5000));
	EXPECT_FALSE(t.pending) << "the next run went on until its timer ended it";
}

using uloop_processes = loop_test;

int child_status = -1;
// Starts as true so that a callback that never ran fails the check.
bool watch_pending_in_cb = true;

void on_watched_exit(uloop_process *p, int status)
{
	child_status = status;
	watch_pending_in_cb = p->pending;
	uloop_end();
}

TEST_F(uloop_processes, watched_child_is_reported_and_others_reaped)
{
	// Has already exited without a watch, so the loop meets a child it does not know beside the
	// watched one.
	pid_t stray = exited_child(9);
	uloop_process p = {};
	p.cb = on_watched_exit;
	p.pid = fork();
	if (p.pid == 0) {
		usleep(20000);
		_exit(4);
	}
	ASSERT_EQ(0, uloop_process_add(&p));
	EXPECT_EQ(-1, uloop_process_add(&p));
	uloop_run_timeout(3000);
	ASSERT_TRUE(WIFEXITED(child_status));
	EXPECT_EQ(4, WEXITSTATUS(child_status));
	EXPECT_FALSE(watch_pending_in_cb); // dropped before the callback
	EXPECT_EQ(-1, uloop_process_delete(&p));
	// The unwatched child was reaped too.
	EXPECT_EQ(-1, waitpid(stray, nullptr, WNOHANG));
	EXPECT_EQ(ECHILD, errno);
}

TEST_F(uloop_processes, watches_are_kept_sorted_by_pid)
{
	// The process ids are made up; the loop is not run, only the list is inspected.
	uloop_process a = {}, b = {}, c = {};
	a.pid = 300;
	b.pid = 100;
	c.pid = 200;
	uloop_process_add(&a);
	uloop_process_add(&b);
	uloop_process_add(&c);
	std::vector<pid_t> order;
	// The list is a ring through its head. With the lowest pid, b comes first, so the node before
	// it is the head, where the walk starts and stops.
	for (list_head *p = b.list.prev->next; p != b.list.prev; p = p->next)
		order.push_back(container_of(p, uloop_process, list)->pid);
	EXPECT_EQ((std::vector<pid_t>{100, 200, 300}), order);
	EXPECT_EQ(0, uloop_process_delete(&c));
	EXPECT_EQ(-1, uloop_process_delete(&c));
	uloop_process_delete(&a);
	uloop_process_delete(&b);
}

void custom_int(int) {}

// Does without the fixture because the dispositions must be in place before the loop is
// initialised.
TEST(uloop_done, restores_signals_and_drops_timers_and_watches)
{
	signal(SIGINT, custom_int);
	signal(SIGTERM, SIG_IGN);
	signal(SIGCHLD, SIG_DFL);
	signal(SIGPIPE, SIG_DFL);
	ASSERT_EQ(0, uloop_init());
	struct sigaction sa;
	sigaction(SIGINT, nullptr, &sa);
	EXPECT_NE((void *)custom_int, (void *)sa.sa_handler);
	sigaction(SIGCHLD, nullptr, &sa);
	EXPECT_NE(SIG_DFL, sa.sa_handler);

	uloop_timeout t = {};
	uloop_timeout_set(&t, 10000);
	uloop_process p = {};
	// No such child is needed, as the loop does not run while this watch exists.
	p.pid = 12345;
	uloop_process_add(&p);

	uloop_done();
	sigaction(SIGINT, nullptr, &sa);
	EXPECT_EQ((void *)custom_int, (void *)sa.sa_handler);
	sigaction(SIGTERM, nullptr, &sa);
	EXPECT_EQ(SIG_IGN, sa.sa_handler);
	sigaction(SIGCHLD, nullptr, &sa);
	EXPECT_EQ(SIG_DFL, sa.sa_handler);
	sigaction(SIGPIPE, nullptr, &sa);
	EXPECT_EQ(SIG_IGN, sa.sa_handler); // left ignored
	EXPECT_FALSE(t.pending);
	EXPECT_FALSE(p.pending);

	// The loop can start again afterwards.
	ASSERT_EQ(0, uloop_init());
	// The timer has no callback, so its pending flag is the only sign that it expired.
	uloop_timeout_set(&t, 0);
	uloop_run_timeout(10);
	EXPECT_FALSE(t.pending);
	uloop_done();
	signal(SIGINT, SIG_DFL);
	signal(SIGTERM, SIG_DFL);
}

} // namespace
