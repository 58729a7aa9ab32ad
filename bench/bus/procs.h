// Process plumbing for the bus benchmark: daemons started and stopped, and
// groups of caller processes that start together, run for a fixed time and
// report how many round trips they made.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace bench
{

// Runs argv as a child; returns its pid (or -1). With quiet set its
// standard error goes nowhere.
pid_t spawn(const std::vector<std::string> &argv, bool quiet = false);
// Runs fn in a forked child that exits when fn returns.
pid_t fork_fn(const std::function<int()> &fn);
// Forks a server: `set_up` runs in the child and says whether it is ready
// to serve, then `serve` runs there until the child is stopped. Returns the
// child's pid once it is ready, or -1 when its set-up failed.
pid_t start_when_ready(const std::function<bool()> &set_up, const std::function<int()> &serve);
void stop(pid_t pid);
// Waits up to 30 s until a daemon accepts connections on the socket path.
bool wait_for_listener(const std::string &path);

// One round trip of a caller; false ends the caller early.
using round_trip = std::function<bool()>;
// Makes a caller's state in the child (connect, look up) and returns its
// round-trip function; nullptr when the set-up failed.
using caller_setup = std::function<round_trip()>;

// Forks `callers` processes, lets them run round trips for `seconds`
// together, and returns the total round trips per second (0 on failure).
double calls_per_second(int callers, double seconds, const caller_setup &setup);

long rss_kib(pid_t pid);

} // namespace bench
