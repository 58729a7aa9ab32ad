// The process-level timings of the store, run inside the sandbox where the
// tool works on the real /etc/config and /tmp/.uci. Built static, so it
// needs nothing of the staged root but the programs it times. Each figure
// is the best of a few repetitions, printed with its baseline and the
// ratio between them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "copy_file.h"
#include "stopwatch.h"
#include "verdict.h"

extern char **environ;

namespace
{

// The shortest of these runs is kept, since other load on the machine can only lengthen a run.
const int repetitions = 5;

// Runs argv with stdin from a file (or /dev/null) and the outputs dropped.
int run(const std::vector<std::string> &args, const char *input = "/dev/null")
{
	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	// The three standard descriptors are replaced in the child only, so this program's own output
	// still reaches the terminal.
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// A program that cannot be started gives a negative error number, for example -2 for ENOENT,
	// while one that ran gives its exit status from 0 to 255. Death by a signal gives -1, so below
	// zero means no normal exit.
	if (rc != 0)
		return -rc;
	int status;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double best_of(const std::function<void()> &prepare, const std::function<void()> &body)
{
	double best = 1e9;
	for (int i = 0; i < repetitions; i++) {
		prepare();
		double t0 = bench::now_seconds();
		body();
		best = std::min(best, bench::seconds_since(t0));
	}
	return best;
}

// A failed write ends the whole program, as the timings after it would be taken on the wrong
// input.
void write_file(const char *path, const std::string &text)
{
	FILE *f = fopen(path, "w");
	if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) {
		fprintf(stderr, "cannot write %s\n", path);
		exit(1);
	}
	fclose(f);
}

void report(const char *what, double value, const char *baseline, double base, double target)
{
	printf("%-44s %9.2f ms   %-34s %9.2f ms\n", what, value * 1e3, baseline, base * 1e3);
	bench::print_verdict((std::string(what) + " / " + baseline).c_str(), bench::ratio(value, base),
	                     bench::bound::at_most, target);
}

// Removing the staged changes matters as much as rewriting the file; otherwise each repetition
// would start on top of what the last one staged.
void reset_package(const char *name, const std::string &text)
{
	write_file((std::string("/etc/config/") + name).c_str(), text);
	unlink((std::string("/tmp/.uci/") + name).c_str());
}

// Both sides start 200 processes, so the ratio shows what uci adds to a bare process start. The
// options are o0 to o199, so the staged changes grow during a repetition and are dropped before
// the next.
void single_processes()
{
	const int n = 200;
	const std::string package = "config section 's'\n";
	double t_true = best_of([] {},
	                        [&] {
		                        for (int i = 0; i < n; i++)
			                        run({"/bin/true"});
	                        });
	double t_set = best_of([&] { reset_package("bench", package); },
	                       [&] {
		                       for (int i = 0; i < n; i++)
			                       run({"/sbin/uci", "set", "bench.s.o" + std::to_string(i) + "=value"});
	                       });
	report("200 x uci set", t_set, "200 x /bin/true", t_true, 3);
}

// Checks that the cost per line stays level. Ten times the lines at a steady cost gives a ratio of
// about 10, just under the target of 11, while quadratic growth would push it towards 100.
void batches()
{
	const std::string package = "config section 's'\n";
	auto lines = [](int n) {
		std::string text;
		// The quotes keep the space inside the value, as in set bench.s.o7='value 7'.
		for (int i = 0; i < n; i++)
			text += "set bench.s.o" + std::to_string(i) + "='value " + std::to_string(i) + "'\n";
		return text;
	};
	write_file("/tmp/batch-1000", lines(1000));
	write_file("/tmp/batch-10000", lines(10000));
	double t1 = best_of([&] { reset_package("bench", package); },
	                    [] {
		                    run({"/sbin/uci", "batch"}, "/tmp/batch-1000");
	                    });
	double t10 = best_of([&] { reset_package("bench", package); },
	                     [] {
		                     run({"/sbin/uci", "batch"}, "/tmp/batch-10000");
	                     });
	report("uci batch of 10,000 set lines", t10, "uci batch of 1,000 set lines", t1, 11);
}

// Sections are added whole until the text reaches 1 MiB, so it ends slightly above: 1858 sections,
// 1,048,707 bytes.
std::string large_package()
{
	std::string text;
	for (int i = 0; text.size() < (1 << 20); i++) {
		if (i)
			text += '\n';
		text += "config host 'h" + std::to_string(i) + "'\n";
		for (int j = 0; j < 10; j++)
			text += "\toption o" + std::to_string(j) + " 'abcdefghijklmnopqrstuvwxyz0123456789-" +
			        std::to_string(i) + "'\n";
	}
	return text;
}

void large_commit()
{
	const std::string text = large_package();
	// The baseline is a process too, as the commit is: BusyBox dd with a
	// flush. The copy inside this process is shown for reference.
	double t_copy = best_of(
	        [&] { reset_package("big", text); },
	        [] {
		        run({"/bin/dd", "if=/etc/config/big", "of=/etc/config/.copy", "bs=65536", "conv=fsync"});
	        });
	double t_inner = best_of([&] { reset_package("big", text); },
	                         [] { bench::copy_with_flush("/etc/config/big", "/etc/config/.copy"); });
	unlink("/etc/config/.copy");
	double t_commit = best_of(
	        [&] {
		        reset_package("big", text);
		        run({"/sbin/uci", "set", "big.h0.o0=changed"});
	        },
	        [] {
		        run({"/sbin/uci", "commit", "big"});
	        });
	char what[64];
	snprintf(what, sizeof(what), "uci commit of a %zu KiB package", text.size() / 1024);
	// The whole process: start, parse, apply, write, flush. Shown
	// against dd; the target applies to the commit itself (printed next).
	printf("%-44s %9.2f ms   %-34s %9.2f ms\n", what, t_commit * 1e3, "copying it with a flush (dd)", t_copy * 1e3);
	bench::print_reported((std::string(what) + " / dd copying it with a flush").c_str(),
	                      bench::ratio(t_commit, t_copy));
	printf("%-44s %9.2f ms   (the same copy inside one process)\n", "", t_inner * 1e3);
}

} // namespace

int main()
{
	// An existing directory is left as it is, so the result is not needed.
	mkdir("/etc/config", 0755);
	// The package need not exist: an error status from uci still shows that it runs, and only a
	// negative result stops the benchmark.
	if (run({"/sbin/uci", "show", "nosuch"}) < 0) {
		fprintf(stderr, "config bench: cannot run /sbin/uci\n");
		return 1;
	}
	single_processes();
	batches();
	large_commit();
	return 0;
}
