// Starting programs: the three descriptors as asked and no other, the
// signal set-up, environment and directory, and every failure as negative
// errno with nothing left behind.
#include "spawn.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Each wait for a child's output is bounded, so that a hung child fails
// the test rather than holding it.
constexpr int read_bound_ms = 10000;

std::string read_all(const unique_fd &fd)
{
	std::string text;
	for (;;) {
		pollfd p{fd.get(), POLLIN, 0};
		if (poll(&p, 1, read_bound_ms) <= 0)
			break;
		char buf[4096];
		ssize_t n = read(fd.get(), buf, sizeof(buf));
		if (n <= 0)
			break;
		text.append(buf, size_t(n));
	}
	return text;
}

int wait_code(pid_t pid)
{
	int status = 0;
	EXPECT_EQ(pid, waitpid(pid, &status, 0));
	return exit_code_of(status);
}

// Runs argv with the options and standard output on a pipe; its output,
// and its exit code in *code.
std::string run(std::initializer_list<const char *> args, spawn_options opt = {}, int *code = nullptr)
{
	std::vector<const char *> argv(args);
	argv.push_back(nullptr);
	opt.out = spawn_stdio::pipe();
	spawned child;
	int rc = spawn(argv.data(), opt, child);
	EXPECT_EQ(0, rc) << argv[0];
	if (rc != 0)
		return {};
	std::string out = read_all(child.out);
	int c = wait_code(child.pid);
	if (code)
		*code = c;
	return out;
}

TEST(spawn, pipes_carry_input_and_output)
{
	spawn_options opt;
	opt.in = spawn_stdio::pipe();
	opt.out = spawn_stdio::pipe();
	opt.err = spawn_stdio::pipe();
	const char *argv[] = {"/bin/sh", "-c", "cat; echo oops >&2; exit 3", nullptr};
	spawned child;
	ASSERT_EQ(0, spawn(argv, opt, child));
	EXPECT_GT(child.pid, 0);
	for (const unique_fd *fd : {&child.in, &child.out, &child.err}) {
		EXPECT_TRUE(fcntl(fd->get(), F_GETFL) & O_NONBLOCK);
		EXPECT_TRUE(fcntl(fd->get(), F_GETFD) & FD_CLOEXEC);
	}
	ASSERT_EQ(5, write(child.in.get(), "hello", 5));
	child.in.reset();
	EXPECT_EQ("hello", read_all(child.out));
	EXPECT_EQ("oops\n", read_all(child.err));
	EXPECT_EQ(3, wait_code(child.pid));
}

TEST(spawn, null_and_given_descriptors)
{
	char path[] = "/tmp/spawn_test_XXXXXX";
	unique_fd file(mkstemp(path));
	ASSERT_TRUE(file);
	unlink(path);
	spawn_options opt;
	opt.in = spawn_stdio::null();
	opt.out = spawn_stdio::use(file.get());
	const char *argv[] = {"/bin/sh", "-c", "cat; echo written", nullptr};
	spawned child;
	ASSERT_EQ(0, spawn(argv, opt, child));
	EXPECT_FALSE(child.in || child.out || child.err);
	EXPECT_EQ(0, wait_code(child.pid));
	char buf[64] = {};
	ASSERT_EQ(8, pread(file.get(), buf, sizeof(buf), 0));
	EXPECT_STREQ("written\n", buf);
}

TEST(spawn, only_the_three_descriptors_reach_the_program)
{
	// One inheritable descriptor of the daemon's, and one at a standard
	// number given for another slot, which must still arrive in its place.
	unique_fd leak(open("/dev/null", O_RDONLY));
	ASSERT_TRUE(leak);
	ASSERT_EQ(0, fcntl(leak.get(), F_SETFD, 0));
	spawn_options opt;
	opt.in = spawn_stdio::null();
	opt.err = spawn_stdio::use(STDOUT_FILENO);
	std::istringstream listing(run({"/bin/ls", "/proc/self/fd"}, opt));
	std::set<std::string> fds;
	for (std::string line; std::getline(listing, line);)
		fds.insert(line);
	// ls itself holds the directory it lists open as 3.
	EXPECT_EQ((std::set<std::string>{"0", "1", "2", "3"}), fds);
}

// The program's ignored and blocked signal sets, from its status file.
struct signal_sets {
	unsigned long long ignored = 0, blocked = 0;
};

signal_sets child_signal_sets(spawn_signals how)
{
	spawn_options opt;
	opt.signals = how;
	std::istringstream status(run({"/bin/grep", "-E", "^Sig(Ign|Blk)", "/proc/self/status"}, opt));
	signal_sets s;
	for (std::string line; std::getline(status, line);) {
		unsigned long long v = std::strtoull(line.c_str() + 7, nullptr, 16);
		(line.compare(0, 6, "SigIgn") == 0 ? s.ignored : s.blocked) = v;
	}
	return s;
}

TEST(spawn, signals_reset_by_default_or_inherited_when_asked)
{
	struct sigaction old_pipe {
	};
	sigaction(SIGPIPE, nullptr, &old_pipe);
	signal(SIGPIPE, SIG_IGN);
	sigset_t usr2, old_mask;
	sigemptyset(&usr2);
	sigaddset(&usr2, SIGUSR2);
	sigprocmask(SIG_BLOCK, &usr2, &old_mask);

	signal_sets reset = child_signal_sets(spawn_signals::reset);
	signal_sets inherited = child_signal_sets(spawn_signals::inherit);

	sigprocmask(SIG_SETMASK, &old_mask, nullptr);
	sigaction(SIGPIPE, &old_pipe, nullptr);

	const unsigned long long pipe_bit = 1ULL << (SIGPIPE - 1), usr2_bit = 1ULL << (SIGUSR2 - 1);
	// The C library keeps a few signals below SIGRTMIN for itself; no
	// program can set those, so they are left out of the check.
	unsigned long long settable = 0;
	for (int signo = 1; signo < NSIG && signo <= 64; signo++)
		if (signo < 32 || signo >= SIGRTMIN)
			settable |= 1ULL << (signo - 1);
	EXPECT_EQ(0u, reset.ignored & settable);
	EXPECT_EQ(0u, reset.blocked);
	EXPECT_TRUE(inherited.ignored & pipe_bit);
	EXPECT_TRUE(inherited.blocked & usr2_bit);
}

TEST(spawn, environment_and_working_directory)
{
	setenv("SPAWN_TEST_KEPT", "daemon", 1);
	setenv("SPAWN_TEST_REPLACED", "daemon", 1);
	spawn_options opt;
	opt.env = {"SPAWN_TEST_REPLACED=program", "SPAWN_TEST_NEW=1"};
	opt.dir = "/tmp";
	std::string out = run({"/bin/sh", "-c",
	                       "echo \"$SPAWN_TEST_KEPT $SPAWN_TEST_REPLACED $SPAWN_TEST_NEW $(pwd)\"; "
	                       "env | grep -c SPAWN_TEST_REPLACED"},
	                      opt);
	EXPECT_EQ("daemon program 1 /tmp\n1\n", out);

	opt.clear_env = true;
	opt.dir = nullptr;
	EXPECT_EQ("SPAWN_TEST_REPLACED=program\nSPAWN_TEST_NEW=1\n", run({"/usr/bin/env"}, opt));
	unsetenv("SPAWN_TEST_KEPT");
	unsetenv("SPAWN_TEST_REPLACED");
}

TEST(spawn, a_process_group_of_its_own_only_when_asked)
{
	// The shell's own process id, then its process group (field 5 of stat).
	const char *script = "echo $$ $(cut -d' ' -f5 /proc/$$/stat)";
	auto leads_a_group = [&](const spawn_options &opt) {
		std::string out = run({"/bin/sh", "-c", script}, opt);
		size_t blank = out.find(' ');
		return blank != std::string::npos && out.substr(0, blank) + "\n" == out.substr(blank + 1);
	};
	spawn_options opt;
	EXPECT_FALSE(leads_a_group(opt));
	opt.new_process_group = true;
	EXPECT_TRUE(leads_a_group(opt));
}

TEST(spawn, failures_are_negative_errno_and_leave_no_child)
{
	char script[] = "/tmp/spawn_test_XXXXXX";
	unique_fd f(mkstemp(script));
	ASSERT_TRUE(f);
	fchmod(f.get(), 0600); // not executable

	struct failure_case {
		const char *program;
		const char *dir;
		spawn_stdio out;
		int rc;
	};
	const failure_case cases[] = {
	        {"/nonexistent/program", nullptr, spawn_stdio::pipe(), -ENOENT},
	        {script, nullptr, spawn_stdio::pipe(), -EACCES},
	        {"/bin/true", "/nonexistent/dir", spawn_stdio::pipe(), -ENOENT},
	        {"/bin/true", nullptr, spawn_stdio::use(-1), -EBADF},
	        {"/bin/true", nullptr, spawn_stdio::use(1000), -EBADF},
	};
	for (auto &c : cases) {
		spawn_options opt;
		opt.dir = c.dir;
		opt.out = c.out;
		const char *argv[] = {c.program, nullptr};
		spawned child;
		EXPECT_EQ(c.rc, spawn(argv, opt, child)) << c.program;
		EXPECT_EQ(-1, child.pid);
		EXPECT_FALSE(child.out);
		errno = 0;
		EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG)) << c.program; // reaped already
		EXPECT_EQ(ECHILD, errno);
	}
	unlink(script);

	spawned child;
	EXPECT_EQ(-EINVAL, spawn(nullptr, {}, child));
}

TEST(exit_code_of, the_shell_rule)
{
	struct code_case {
		const char *script;
		int code;
	};
	static const code_case cases[] = {
	        {"exit 0", 0},
	        {"exit 3", 3},
	        {"exit 255", 255},
	        {"kill -9 $$", 128 + SIGKILL},
	        {"kill -15 $$", 128 + SIGTERM},
	};
	for (auto &c : cases) {
		int code = -1;
		run({"/bin/sh", "-c", c.script}, {}, &code);
		EXPECT_EQ(c.code, code) << c.script;
	}
}

} // namespace
