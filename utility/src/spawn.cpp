// The child is started with vfork: it borrows the daemon's memory until its
// exec, so no copy of a large daemon is made and torn down for each
// program, and the daemon, suspended until then, learns the outcome of the
// exec without a pipe to wait on. The price is the vfork rule: between vfork
// and exec the child writes no memory but its own stack and the one result
// word, and makes only system calls. So everything it needs is prepared in
// the daemon first (the environment vector, /dev/null, the pipes), and the
// loop's state is left alone: its descriptors are close-on-exec, and its
// handlers are put back from its records, which the child only reads.
//
// Signals are blocked across the vfork so that no handler of the daemon can
// run in the child, on the daemon's memory, before its dispositions are
// set; the child then sets its mask for the program.
#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "uloop_internal.h"

extern char **environ;

namespace
{

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

// The highest descriptor number marked by hand where the kernel has no
// close_range.
constexpr int max_marked_fd = 65536;

struct pipe_pair {
	unique_fd read, write;
};

int make_pipe(pipe_pair &p)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) < 0)
		return -errno;
	p.read.reset(fds[0]);
	p.write.reset(fds[1]);
	return 0;
}

int set_nonblocking(int fd)
{
	int fl = fcntl(fd, F_GETFL);
	if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0)
		return -errno;
	return 0;
}

bool overridden(const char *entry, const std::vector<std::string> &env)
{
	const char *eq = strchr(entry, '=');
	size_t name_len = eq ? size_t(eq - entry) : strlen(entry);
	for (auto &e : env)
		if (e.size() > name_len && e[name_len] == '=' && e.compare(0, name_len, entry, name_len) == 0)
			return true;
	return false;
}

std::vector<const char *> environment(const spawn_options &opt)
{
	std::vector<const char *> envp;
	if (!opt.clear_env)
		for (char **e = environ; e && *e; e++)
			if (!overridden(*e, opt.env))
				envp.push_back(*e);
	for (auto &e : opt.env)
		envp.push_back(e.c_str());
	envp.push_back(nullptr);
	return envp;
}

// What the child puts on descriptor 0, 1 or 2; -1 for "leave it".
struct child_plan {
	int source[3] = {-1, -1, -1};
	const char *const *argv = nullptr;
	const char *const *envp = nullptr;
	const char *dir = nullptr;
	spawn_signals signals = spawn_signals::reset;
	const sigset_t *daemon_mask = nullptr;
	bool new_process_group = false;
	// Where the child leaves its errno when a step fails: the daemon's
	// memory, which the child shares until it execs or exits.
	volatile int *result = nullptr;
};

[[noreturn]] void fail_in_child(const child_plan &plan, int err)
{
	*plan.result = err;
	_exit(127);
}

void mark_all_close_on_exec()
{
#ifdef SYS_close_range
	if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
		return;
#endif
	rlimit rl{};
	int top = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rlim_t(max_marked_fd) ? int(rl.rlim_cur)
	                                                                                    : max_marked_fd;
	for (int fd = 3; fd < top; fd++)
		fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The mask goes to the kernel directly: a wrapper may keep signals of its
// own (the C library's, a sanitizer's) out of a mask it is asked to set,
// and the program must get exactly the mask chosen for it.
void set_mask(const sigset_t *mask)
{
	syscall(SYS_rt_sigprocmask, SIG_SETMASK, mask, nullptr, size_t(_NSIG / 8));
}

void reset_signals()
{
	struct sigaction dfl = {};
	dfl.sa_handler = SIG_DFL;
	sigemptyset(&dfl.sa_mask);
	for (int signo = 1; signo < NSIG; signo++)
		if (signo != SIGKILL && signo != SIGSTOP)
			sigaction(signo, &dfl, nullptr);
}

[[noreturn]] void run_child(const child_plan &plan)
{
	uloop_internal::put_back_dispositions();

	// Sources first moved above 2, so that putting one in place cannot
	// overwrite another still to be placed; dup2 then clears the
	// close-on-exec mark of the three that stay.
	int high[3];
	for (int i = 0; i < 3; i++) {
		high[i] = -1;
		if (plan.source[i] >= 0 && (high[i] = fcntl(plan.source[i], F_DUPFD_CLOEXEC, 3)) < 0)
			fail_in_child(plan, errno);
	}
	for (int i = 0; i < 3; i++)
		if (high[i] >= 0 && dup2(high[i], i) < 0)
			fail_in_child(plan, errno);
	mark_all_close_on_exec();

	if (plan.signals == spawn_signals::reset) {
		reset_signals();
		sigset_t none;
		sigemptyset(&none);
		set_mask(&none);
	} else {
		set_mask(plan.daemon_mask);
	}

	if (plan.new_process_group && setpgid(0, 0) < 0)
		fail_in_child(plan, errno);
	if (plan.dir && chdir(plan.dir) < 0)
		fail_in_child(plan, errno);
	execve(plan.argv[0], const_cast<char *const *>(plan.argv), const_cast<char *const *>(plan.envp));
	fail_in_child(plan, errno);
}

void reap(pid_t pid)
{
	while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
	}
}

// The descriptor for one slot, making a pipe where asked; the daemon's end
// goes to `mine`, the child's stays in `theirs` until after the fork.
int prepare_slot(int slot, const spawn_stdio &io, int null_fd, child_plan &plan, unique_fd &mine, unique_fd &theirs)
{
	switch (io.how) {
	case spawn_stdio::kind::inherit:
		// A daemon without this descriptor gives none to the child.
		plan.source[slot] = fcntl(slot, F_GETFD) < 0 ? -1 : slot;
		return 0;
	case spawn_stdio::kind::null:
		plan.source[slot] = null_fd;
		return 0;
	case spawn_stdio::kind::fd:
		if (io.fd < 0 || fcntl(io.fd, F_GETFD) < 0)
			return -EBADF;
		plan.source[slot] = io.fd;
		return 0;
	case spawn_stdio::kind::pipe: {
		pipe_pair p;
		if (int rc = make_pipe(p); rc < 0)
			return rc;
		if (slot == 0) {
			mine = std::move(p.write);
			theirs = std::move(p.read);
		} else {
			mine = std::move(p.read);
			theirs = std::move(p.write);
		}
		plan.source[slot] = theirs.get();
		return set_nonblocking(mine.get());
	}
	}
	return -EINVAL;
}

bool wants_null(const spawn_options &opt)
{
	for (const spawn_stdio *io : {&opt.in, &opt.out, &opt.err})
		if (io->how == spawn_stdio::kind::null)
			return true;
	return false;
}

int start(const char *const argv[], const spawn_options &opt, spawned &child)
{
	child.pid = -1;
	child.in.reset();
	child.out.reset();
	child.err.reset();
	if (!argv || !argv[0])
		return -EINVAL;

	unique_fd null_fd;
	if (wants_null(opt)) {
		null_fd.reset(open("/dev/null", O_RDWR | O_CLOEXEC));
		if (!null_fd)
			return -errno;
	}

	child_plan plan;
	spawned mine;
	unique_fd theirs[3];
	const spawn_stdio *slots[3] = {&opt.in, &opt.out, &opt.err};
	unique_fd *my_end[3] = {&mine.in, &mine.out, &mine.err};
	for (int i = 0; i < 3; i++)
		if (int rc = prepare_slot(i, *slots[i], null_fd.get(), plan, *my_end[i], theirs[i]); rc < 0)
			return rc;

	std::vector<const char *> envp = environment(opt);
	volatile int result = 0;
	plan.argv = argv;
	plan.envp = envp.data();
	plan.dir = opt.dir;
	plan.signals = opt.signals;
	plan.new_process_group = opt.new_process_group;
	plan.result = &result;

	sigset_t all, daemon_mask;
	sigfillset(&all);
	sigprocmask(SIG_SETMASK, &all, &daemon_mask);
	plan.daemon_mask = &daemon_mask;
	pid_t pid = vfork();
	int fork_errno = errno;
	if (pid == 0)
		run_child(plan);
	sigprocmask(SIG_SETMASK, &daemon_mask, nullptr);
	if (pid < 0)
		return -fork_errno;

	for (auto &t : theirs)
		t.reset();
	if (int err = result; err != 0) {
		reap(pid);
		return -err;
	}
	mine.pid = pid;
	child = std::move(mine);
	return 0;
}

} // namespace

// The environment vector is the one allocation; running out of memory for
// it is an error value like any other, never an exception out of the library.
int spawn(const char *const argv[], const spawn_options &opt, spawned &child)
{
	try {
		return start(argv, opt, child);
	} catch (const std::bad_alloc &) {
		return -ENOMEM;
	}
}

int exit_code_of(int wait_status)
{
	if (WIFEXITED(wait_status))
		return WEXITSTATUS(wait_status);
	if (WIFSIGNALED(wait_status))
		return 128 + WTERMSIG(wait_status);
	return -1;
}
