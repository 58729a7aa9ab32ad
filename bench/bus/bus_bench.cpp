// Round trips of an echo call through ubusd, against the same echo through
// dbus-daemon with libdbus and against a bare UNIX-socket ping-pong with no
// daemon; and the daemon's memory with 100 idle clients. Every number is
// measured in this run, and the ratios are printed, never asserted.
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "dbus_side.h"
#include "direct_side.h"
#include "procs.h"
#include "ubus_side.h"
#include "verdict.h"

namespace
{

constexpr double seconds = 1.5;
// An echo invoke of {"text": "ping-pong"} is about this long on the wire.
constexpr size_t direct_bytes = 68;

std::string bin_dir()
{
	char path[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (n <= 0)
		return ".";
	std::string p(path, (size_t)n);
	return p.substr(0, p.rfind('/'));
}

struct rates {
	double one = 0;
	double eight = 0;
};

rates measure(const bench::caller_setup &setup)
{
	return {bench::calls_per_second(1, seconds, setup), bench::calls_per_second(8, seconds, setup)};
}

// The echo through a bus whose daemon is already started (or failed to
// start, pid -1): the server, the callers, then both stopped.
rates measure_bus(pid_t daemon, const std::string &sock, pid_t (*start_server)(const std::string &),
                  bench::caller_setup (*caller)(const std::string &))
{
	pid_t server = daemon > 0 ? start_server(sock) : -1;
	rates r;
	if (server > 0)
		r = measure(caller(sock));
	bench::stop(server);
	bench::stop(daemon);
	return r;
}

rates measure_ubus(const std::string &dir)
{
	std::string sock = dir + "/ubus.sock";
	return measure_bus(bench::start_ubusd(bin_dir(), sock), sock, bench::start_ubus_echo_server,
	                   bench::ubus_caller);
}

rates measure_dbus(const std::string &dir)
{
	std::string sock = dir + "/dbus.sock";
	return measure_bus(bench::start_dbus_daemon(dir, sock), sock, bench::start_dbus_echo_server,
	                   bench::dbus_caller);
}

long idle_rss(const std::string &dir, int clients)
{
	std::string sock = dir + "/idle.sock";
	pid_t daemon = bench::start_ubusd(bin_dir(), sock);
	pid_t idle = daemon > 0 ? bench::start_idle_ubus_clients(sock, clients) : -1;
	long rss = idle > 0 ? bench::rss_kib(daemon) : -1;
	bench::stop(idle);
	bench::stop(daemon);
	return rss;
}

void print_ratio(const char *what, double num, double den, double target)
{
	bench::print_verdict(what, bench::ratio(num, den), bench::bound::at_least, target);
}

} // namespace

int main()
{
	signal(SIGPIPE, SIG_IGN);
	char dir[] = "/tmp/bus-bench-XXXXXX";
	if (!mkdtemp(dir)) {
		perror("mkdtemp");
		return 1;
	}
	rates ubus = measure_ubus(dir);
	rates dbus = measure_dbus(dir);
	// The bound is one round trip between two processes; eight pairs are
	// shown for scale, since the daemon serialises what pairs do in parallel.
	rates direct = measure(bench::direct_caller(direct_bytes));
	rates relay = measure(bench::relay_caller(direct_bytes));
	long rss = idle_rss(dir, 100);

	printf("\nEcho round trips per second (%.1f s each)\n", seconds);
	printf("  %-34s %12s %12s\n", "", "1 caller", "8 callers");
	printf("  %-34s %12.0f %12.0f\n", "ubusd + libubus", ubus.one, ubus.eight);
	printf("  %-34s %12.0f %12.0f\n", "dbus-daemon + libdbus", dbus.one, dbus.eight);
	printf("  %-34s %12.0f %12.0f (pairs)\n", "direct UNIX socket, no daemon", direct.one, direct.eight);
	printf("  %-34s %12.0f %12.0f (relays)\n", "bare relay process, no parsing", relay.one, relay.eight);
	printf("Ratios\n");
	print_ratio("ubus / D-Bus, 1 caller", ubus.one, dbus.one, 2.0);
	print_ratio("ubus / D-Bus, 8 callers", ubus.eight, dbus.eight, 2.0);
	print_ratio("ubus / direct pair, 1 caller", ubus.one, direct.one, 0.4);
	print_ratio("ubus / direct pair, 8 callers", ubus.eight, direct.one, 0.4);
	printf("  %-34s %6.2fx  (any daemon in the middle pays two extra hops)\n", "bare relay / direct pair",
	       direct.one > 0 ? relay.one / direct.one : 0);
	printf("  %-34s %6.2fx\n", "ubus / bare relay, 1 caller", relay.one > 0 ? ubus.one / relay.one : 0);
	bench::print_verdict("ubusd resident memory, 100 idle clients with one object each",
	                     rss > 0 ? double(rss) : NAN, bench::bound::below, 4096, " KiB", 0);

	std::string cleanup = std::string("rm -rf ") + dir;
	return system(cleanup.c_str()) == 0 && ubus.one > 0 ? 0 : 1;
}
