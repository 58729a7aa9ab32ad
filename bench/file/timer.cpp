// Runs inside the sandbox next to ubusd and rpcd: times `file` calls
// through the bus against doing the same work directly, and prints the
// ratios.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <blobmsg.h>
#include <libubus.h>

#include "message_buf.h"
#include "stopwatch.h"
#include "verdict.h"

namespace
{

// Each figure is a rate, rounds divided by elapsed seconds, for one caller working serially. main
// connects and writes the scratch file, then for exec and for read fills the message in
// bus_caller, makes 20 unrecorded calls, times the bus and last the direct equivalent. That
// message is shared state: bus_rate sends whatever args holds, so it must be reset and refilled
// before the method changes.
const char *const read_path = "/tmp/bench-256k";
constexpr size_t read_size = 262143; // the largest file read returns
constexpr int exec_rounds = 500;
constexpr int read_rounds = 500;

struct bus_caller {
	ubus_context *ctx = nullptr;
	uint32_t id = 0;
	message_buf args{0};
	int failures = 0;

	bool connect()
	{
		ctx = ubus_connect(nullptr);
		return ctx && ubus_lookup_id(ctx, "file", &id) == 0;
	}
	// ctx is still null when ubus_connect has failed, and main destroys the caller on that path
	// too.
	~bus_caller()
	{
		if (ctx)
			ubus_free(ctx);
	}

	void call(const char *method)
	{
		// No reply callback is given, so only the status counts. A failed call is tallied and the
		// loop goes on, which means it still counts as a round in the rate.
		if (ubus_invoke(ctx, id, method, args.head(), nullptr, nullptr, 10000) != 0)
			failures++;
	}
};

// Calls per second of `method` with the arguments already in caller.args.
double bus_rate(bus_caller &caller, const char *method, int rounds)
{
	double start = bench::now_seconds();
	for (int i = 0; i < rounds; i++)
		caller.call(method);
	return rounds / bench::seconds_since(start);
}

double fork_exec_rate(int rounds)
{
	double start = bench::now_seconds();
	for (int i = 0; i < rounds; i++) {
		pid_t pid = fork();
		if (pid == 0) {
			char *argv[] = {const_cast<char *>("/bin/true"), nullptr};
			execv(argv[0], argv);
			// Reached only when execv fails. _exit ends the child without flushing its copy of the
			// parent's stdio buffers.
			_exit(127);
		}
		int status;
		waitpid(pid, &status, 0);
	}
	return rounds / bench::seconds_since(start);
}

double direct_read_rate(int rounds)
{
	std::vector<char> buf(read_size + 1);
	double start = bench::now_seconds();
	for (int i = 0; i < rounds; i++) {
		int fd = open(read_path, O_RDONLY);
		// A short read is fatal as well, so every round behind the returned rate has moved all
		// 262143 bytes.
		if (fd < 0 || read(fd, buf.data(), read_size) != ssize_t(read_size))
			abort();
		close(fd);
	}
	return rounds / bench::seconds_since(start);
}

bool make_read_file()
{
	std::string data(read_size, 'a');
	FILE *f = fopen(read_path, "w");
	bool ok = f && fwrite(data.data(), 1, data.size(), f) == data.size();
	// The file is closed even after a short write, and the result of fclose counts because
	// buffered data may reach the file only then.
	return f && fclose(f) == 0 && ok;
}

void report(const char *what, double bus, const char *base_name, double base)
{
	printf("%-36s %9.0f calls/s   %-22s %9.0f /s   ratio %.2f\n", what, bus, base_name, base, bus / base);
}

} // namespace

int main()
{
	if (uloop_init() < 0) {
		fprintf(stderr, "file bench: the event loop cannot be set up\n");
		return 1;
	}
	bus_caller caller;
	if (!caller.connect() || !make_read_file()) {
		fprintf(stderr, "file bench: no bus, no file object or no scratch file\n");
		return 1;
	}

	if (caller.args.reset(0) < 0)
		return 1;
	blobmsg_add_string(caller.args.get(), "command", "/bin/true");
	bus_rate(caller, "exec", 20); // warm up
	double exec_bus = bus_rate(caller, "exec", exec_rounds);
	double exec_direct = fork_exec_rate(exec_rounds);

	if (caller.args.reset(0) < 0)
		return 1;
	blobmsg_add_string(caller.args.get(), "path", read_path);
	bus_rate(caller, "read", 20);
	double read_bus = bus_rate(caller, "read", read_rounds);
	double read_direct = direct_read_rate(read_rounds);

	report("exec /bin/true through the bus", exec_bus, "fork/exec/wait", exec_direct);
	bench::print_verdict("exec /bin/true through the bus / fork, exec and wait",
	                     bench::ratio(exec_bus, exec_direct), bench::bound::at_least, 0.5);
	report("read 256 KiB - 1 through the bus", read_bus, "open/read/close", read_direct);
	bench::print_reported("read 256 KiB - 1 through the bus / open, read and close",
	                      bench::ratio(read_bus, read_direct));
	// Tested last, so the figures are printed even when calls failed and the exit status marks
	// them as doubtful.
	if (caller.failures) {
		fprintf(stderr, "file bench: %d calls failed\n", caller.failures);
		return 1;
	}
	return 0;
}
