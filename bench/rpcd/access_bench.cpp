// Session access checks with 5 and with 500 entries. First in process,
// where only the prefix index counts, then through the bus against rpcd in
// the sandbox, where a call's round trip comes on top. Each part prints the
// time with 500 entries against the time with 5 measured in the same run
// (the aim is at most 2).
#include "entries.h"
#include "session_store.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>

#include "verdict.h"

namespace
{

void bm_access(benchmark::State &state)
{
	rpc_session_store store(nullptr);
	rpc_session *s = store.create(300);
	for (auto &[object, function] : bench_entries((int)state.range(0)))
		s->grant("file", object, function);
	const std::string id = s->id;
	auto &checks = bench_checks();
	size_t i = 0;
	for (auto _ : state) {
		const bench_check &c = checks[i++ % checks.size()];
		benchmark::DoNotOptimize(store.access(id, "file", c.object, c.function));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_access)->Arg(5)->Arg(500);

// Keeps the per-call times so that the ratio can be printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter
{
      public:
	// Without colour codes: the log is no terminal.
	ratio_reporter() : ConsoleReporter(OO_Tabular) {}
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (auto &r : runs)
			ns_per_call[r.benchmark_name()] = r.GetAdjustedRealTime();
	}
	std::map<std::string, double> ns_per_call;
};

int run_bus_part()
{
	const char *source = getenv("TARSINU_SOURCE");
	const char *rootfs = getenv("TARSINU_ROOTFS");
	const char *bin = getenv("TARSINU_BIN");
	if (!source || !rootfs || !bin) {
		fprintf(stderr,
		        "rpcd bench: TARSINU_SOURCE, TARSINU_ROOTFS and TARSINU_BIN must be set for the bus part\n");
		return 1;
	}
	std::string cmd = std::string("'") + source + "/tools/sandbox' --root '" + rootfs + "' --ro-bind '" + bin +
	                  "' /bench --ro-bind '" + source + "/bench/rpcd' /bench-rpcd --ro-bind '" + source +
	                  "/tests/lib' /lib-test -- /bin/sh /bench-rpcd/run.sh";
	return system(cmd.c_str()) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	ratio_reporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	double few = reporter.ns_per_call["bm_access/5"], many = reporter.ns_per_call["bm_access/500"];
	if (few > 0 && many > 0)
		printf("in process: %.0f checks/s with 5 entries, %.0f with 500\n", 1e9 / few, 1e9 / many);
	bench::print_reported("session access check in process, time with 500 entries / with 5",
	                      bench::ratio(many, few));
	benchmark::Shutdown();
	fflush(stdout);
	return run_bus_part();
}
