// Times config_generate in the sandbox, for this system's board and for a
// large board description (8 roles, 2 switches of 7 ports, 20 LEDs), against
// two baselines measured in the same run: the same number of uci processes
// doing nothing, and a replay of the very uci commands the generator sent
// (what the store itself costs, so that the difference is the generator's
// own shell work). The script inside prints "mark" lines; their arrival
// times here give the durations, so no clock is needed inside the sandbox.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "sandbox.h"
#include "stopwatch.h"
#include "verdict.h"

namespace
{

// Times in seconds on the benchmarks' clock.
struct board_result {
	int uci_runs = 0;
	int processes = 0;
	double last = 0;
	double generate = 0, replay = 0, baseline = 0;
};

struct pipe_closer {
	void operator()(FILE *f) const
	{
		pclose(f);
	}
};

void report(const std::string &board, const board_result &r, int runs)
{
	double generate = r.generate * 1e3 / runs;
	double replay = r.replay * 1e3 / runs;
	double baseline = r.baseline * 1e3 / runs;
	printf("config_generate, %s board: %.2f ms per run; it starts %d processes (its shell included), %d of them "
	       "uci\n",
	       board.c_str(), generate, r.processes, r.uci_runs);
	printf("  %d uci processes doing nothing: %.2f ms\n", r.uci_runs, baseline);
	bench::print_verdict(("config_generate, " + board + " board / as many idle uci processes").c_str(),
	                     bench::ratio(generate, baseline), bench::bound::at_most, 1.3);
	printf("  the same %d uci commands replayed: %.2f ms; ratio %.2fx (the generator's own shell work)\n",
	       r.uci_runs, replay, replay > 0 ? generate / replay : 0.0);
}

} // namespace

int main()
{
	const char *source = getenv("TARSINU_SOURCE");
	const char *rootfs = getenv("TARSINU_ROOTFS");
	if (!source || !rootfs) {
		fprintf(stderr, "TARSINU_SOURCE and TARSINU_ROOTFS must be set\n");
		return 1;
	}
	bench::build_tree tree{source, rootfs, ""};
	std::string cmd =
	        bench::sandbox_command(tree, {{tree.source + "/bench/board", "/bench"}}, "/bin/sh /bench/run.sh");
	std::unique_ptr<FILE, pipe_closer> in(popen(cmd.c_str(), "r"));
	if (!in) {
		fprintf(stderr, "Error starting the sandbox\n");
		return 1;
	}

	std::map<std::string, board_result> boards;
	int runs = 0;
	char line[256], what[32], board[32];
	while (fgets(line, sizeof line, in.get())) {
		double now = bench::now_seconds();
		int a, b;
		if (sscanf(line, "mark %31s %31s", what, board) == 2) {
			auto &r = boards[board];
			std::string w = what;
			// Each mark ends the stretch that the previous one began.
			if (w == "generated")
				r.generate += now - r.last;
			else if (w == "replayed")
				r.replay += now - r.last;
			else if (w == "baseline")
				r.baseline += now - r.last;
			r.last = now;
		} else if (sscanf(line, "count %31s %d %d", board, &a, &b) == 3) {
			boards[board].uci_runs = a;
			boards[board].processes = b;
		} else if (sscanf(line, "runs %d", &a) == 1) {
			runs = a;
		} else {
			fputs(line, stdout);
		}
	}
	if (runs <= 0 || boards.size() != 2) {
		fprintf(stderr, "The benchmark script did not finish\n");
		return 1;
	}
	for (const char *name : {"this", "large"})
		report(name, boards[name], runs);
	return 0;
}
