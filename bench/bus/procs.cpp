/*
 * Forks the benchmark's servers and callers and lets the parent wait for them over pipes. A
 * function handed to a child runs on the child's copy of memory, so what it sets is visible to
 * later steps in that child but not to the parent. Results therefore come back as bytes: one for
 * readiness, a long for a caller's count.
 */
#include "procs.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "stopwatch.h"

namespace bench
{

pid_t spawn(const std::vector<std::string> &argv, bool quiet)
{
	pid_t pid = fork();
	if (pid != 0)
		return pid;
	if (quiet) {
		int null = open("/dev/null", O_WRONLY);
		if (null >= 0)
			dup2(null, 2);
	}
	std::vector<char *> args;
	for (const auto &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);
	execv(args[0], args.data());
	_exit(127);
}

pid_t fork_fn(const std::function<int()> &fn)
{
	pid_t pid = fork();
	// _exit skips the exit handlers and stdio buffers copied from the parent, so output pending
	// there is not printed twice.
	if (pid == 0)
		_exit(fn());
	return pid;
}

pid_t start_when_ready(const std::function<bool()> &set_up, const std::function<int()> &serve)
{
	int ready[2];
	if (pipe(ready) < 0)
		return -1;
	pid_t pid = fork_fn([&]() {
		close(ready[0]);
		char ok = set_up();
		if (write(ready[1], &ok, 1) != 1 || !ok)
			return 1;
		close(ready[1]);
		return serve();
	});
	// The child's end closed here too, so that a child that dies before it
	// answers is seen as a failed start, not waited for.
	close(ready[1]);
	char ok = 0;
	if (pid < 0 || read(ready[0], &ok, 1) != 1 || !ok) {
		if (pid > 0)
			waitpid(pid, nullptr, 0);
		pid = -1;
	}
	close(ready[0]);
	return pid;
}

void stop(pid_t pid)
{
	// kill with 0 or -1 would signal a whole group or every process it may reach, so the -1 of a
	// failed start must stop here.
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	waitpid(pid, nullptr, 0);
}

bool wait_for_listener(const std::string &path)
{
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	// An equal length is refused too, since strcpy also writes the closing zero byte.
	if (path.size() >= sizeof(addr.sun_path))
		return false;
	strcpy(addr.sun_path, path.c_str());
	for (int i = 0; i < 3000; i++) {
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return false;
		bool up = connect(fd, (sockaddr *)&addr, sizeof(addr)) == 0;
		close(fd);
		if (up)
			return true;
		usleep(10000);
	}
	return false;
}

double calls_per_second(int callers, double seconds, const caller_setup &setup)
{
	int ready[2], go[2], results[2];
	if (pipe(ready) < 0 || pipe(go) < 0 || pipe(results) < 0)
		return 0;
	std::vector<pid_t> pids;
	for (int i = 0; i < callers; i++) {
		pids.push_back(fork_fn([&]() {
			round_trip trip = setup();
			char c = trip ? 1 : 0;
			if (write(ready[1], &c, 1) != 1 || !trip)
				return 1;
			if (read(go[0], &c, 1) != 1)
				return 1;
			long count = 0;
			double end = now_seconds() + seconds;
			// The clock is read once per 64 trips so that it costs nothing.
			while (true) {
				for (int k = 0; k < 64; k++) {
					if (!trip())
						goto done;
					count++;
				}
				if (now_seconds() >= end)
					break;
			}
		// A failed trip ends the run early, but the trips before it still count. A write this
		// short is atomic on a pipe, so counts from several children do not mix.
		done:
			return write(results[1], &count, sizeof(count)) == sizeof(count) ? 0 : 1;
		}));
	}
	bool ok = true;
	for (int i = 0; i < callers; i++) {
		char c = 0;
		if (read(ready[0], &c, 1) != 1 || !c)
			ok = false;
	}
	// Each child reads a single byte, so 8 callers need 8 bytes; they are sent only after every
	// caller has reported, which keeps set-up time out of the measurement.
	std::string start((size_t)callers, 'g');
	if (write(go[1], start.data(), start.size()) != (ssize_t)start.size())
		ok = false;
	double begun = now_seconds();
	long total = 0;
	for (int i = 0; ok && i < callers; i++) {
		long count = 0;
		if (read(results[0], &count, sizeof(count)) != sizeof(count))
			ok = false;
		total += count;
	}
	// The time runs until the last count is in, so trips made past the deadline to finish a batch
	// of 64 are matched by the time they took.
	double elapsed = now_seconds() - begun;
	for (pid_t p : pids)
		waitpid(p, nullptr, 0);
	for (int fd : {ready[0], ready[1], go[0], go[1], results[0], results[1]})
		close(fd);
	return ok && elapsed > 0 ? (double)total / elapsed : 0;
}

long rss_kib(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		// A line such as "VmRSS:   1234 kB" gives 1234: stol skips the blanks and stops at the
		// unit.
		if (line.rfind("VmRSS:", 0) == 0)
			return std::stol(line.substr(6));
	}
	return -1;
}

} // namespace bench
