// Starting a program: the one way a daemon runs a child.
//
//   spawned child;
//   spawn_options opt;  opt.out = spawn_stdio::pipe();
//   if (int rc = spawn(argv, opt, child); rc < 0) ... // -errno, nothing left behind
//
// The child gets exactly three descriptors, its standard input, output and
// error as asked; every other descriptor of the daemon (sockets, the loop's
// epoll and waker, other children's pipes) is closed at the exec, so no
// child holds another's pipe open or the daemon's listening socket. The
// dispositions the event loop replaced are put back before the exec.
//
// Failure is reported one way, as negative errno, for every step: a pipe,
// /dev/null or fork in the daemon, and the working directory or the exec in
// the child, which leaves its errno where the daemon reads it (the child
// runs on the daemon's memory until its exec, see spawn.cpp). spawn
// returns only once the child has exec'd or failed; a child that failed
// has been reaped, so the caller has no process to watch.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "unique_fd.h"

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

// One standard descriptor of the child.
struct spawn_stdio {
	enum class kind {
		inherit, // the daemon's own descriptor of that number
		pipe,    // a new pipe; the daemon's end is returned in `spawned`
		null,    // /dev/null, open for reading and writing
		fd,      // the given descriptor (the daemon keeps its own copy)
	};
	kind how = kind::inherit;
	int fd = -1;

	static spawn_stdio inherit()
	{
		return {};
	}
	static spawn_stdio pipe()
	{
		return {kind::pipe, -1};
	}
	static spawn_stdio null()
	{
		return {kind::null, -1};
	}
	static spawn_stdio use(int descriptor)
	{
		return {kind::fd, descriptor};
	}
};

// The child's signals.
enum class spawn_signals {
	// Every disposition back to its default (but for the few signals the C
	// library reserves, which no program can set) and an empty signal
	// mask: the program starts as from a shell (a daemon's ignored SIGPIPE would
	// otherwise turn a write to a closed pipe into EPIPE for it).
	reset,
	// The daemon's signal mask and ignored signals (SIGPIPE) stay; the
	// loop's handlers are put back by uloop_done, and any other caught
	// signal is reset to its default by the exec, as always.
	inherit,
};

struct spawn_options {
	spawn_stdio in, out, err;
	// The child's working directory; none: the daemon's.
	const char *dir = nullptr;
	// "NAME=value" entries, each replacing a variable of that name.
	std::vector<std::string> env;
	// The environment is `env` alone rather than the daemon's plus `env`.
	bool clear_env = false;
	spawn_signals signals = spawn_signals::reset;
	// The child leads a process group of its own, so that the whole group
	// (the program and whatever it starts) can be ended at once.
	bool new_process_group = false;
};

// The daemon's side of a started child. The pipe ends are close-on-exec
// and non-blocking; `in` is the write end of the child's standard input,
// `out` and `err` the read ends of its output and error. Each is empty
// unless that descriptor was a pipe.
struct spawned {
	pid_t pid = -1;
	unique_fd in, out, err;
};

// Runs argv[0] (a path; no search of PATH) with argv. 0, or negative errno
// with `child` left empty. The child is not watched: give child.pid to a
// child_watch (loop_watch.h), or reap it yourself.
int spawn(const char *const argv[], const spawn_options &opt, spawned &child);

// The one exit-status rule: the exit status of a program that exited, 128
// plus the signal's number for one that a signal ended (the shell's
// convention), from a raw wait status. A record that defines its field as
// the status byte itself (bits 8 to 15 of the wait status) takes
// WEXITSTATUS, which is the same number for every program that exited.
int exit_code_of(int wait_status);

#pragma GCC visibility pop
