// The store's benchmark: the process timings run inside the sandbox (the
// tool's paths are fixed), then the library's own figures on the host.
#include "uci.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "copy_file.h"
#include "sandbox.h"
#include "stopwatch.h"
#include "verdict.h"

namespace
{

// The build's bin directory appears as /bench inside the sandbox, hence the path of the timer. Any
// failure becomes 1, which main returns as its exit code.
int run_in_sandbox()
{
	bench::build_tree tree;
	if (!bench::build_tree_from_env("config bench", tree))
		return 1;
	std::string cmd = bench::sandbox_command(tree, {{tree.bin, "/bench"}}, "/bench/config_timer");
	return system(cmd.c_str()) == 0 ? 0 : 1;
}

// A throwaway store under /tmp: both the configuration and the staged changes are directed there,
// so the host's own /etc/config is not touched. The destructor removes the whole tree.
struct temp_store {
	std::string root;
	uci_context *ctx;
	temp_store()
	{
		char tmpl[] = "/tmp/uci-bench-XXXXXX";
		root = mkdtemp(tmpl);
		mkdir((root + "/config").c_str(), 0755);
		ctx = uci_alloc_context();
		uci_set_confdir(ctx, (root + "/config").c_str());
		uci_set_savedir(ctx, (root + "/delta").c_str());
	}
	// Each call gives a new context with no package loaded, so a later load has to parse the file
	// again. The caller frees it.
	uci_context *context() const
	{
		uci_context *c = uci_alloc_context();
		uci_set_confdir(c, (root + "/config").c_str());
		uci_set_savedir(c, (root + "/delta").c_str());
		return c;
	}
	~temp_store()
	{
		uci_free_context(ctx);
		std::string cmd = "rm -rf '" + root + "'";
		if (system(cmd.c_str()) != 0)
			fprintf(stderr, "cannot remove %s\n", root.c_str());
	}
};

// Writes package "big" with sections h0, h1 and so on, each with options o0 to o9. For 2000
// sections that is 20,000 options, about 1.1 MB.
void write_large(temp_store &store, long sections)
{
	FILE *f = fopen((store.root + "/config/big").c_str(), "w");
	for (long i = 0; i < sections; i++) {
		fprintf(f, "%sconfig host 'h%ld'\n", i ? "\n" : "", i);
		for (int j = 0; j < 10; j++)
			fprintf(f, "\toption o%d 'abcdefghijklmnopqrstuvwxyz0123456789-%ld'\n", j, i);
	}
	fclose(f);
}

// Load of a package of state.range(0) sections of 10 options each.
void load_package(benchmark::State &state)
{
	temp_store store;
	write_large(store, state.range(0));
	for (auto _ : state) {
		uci_context *ctx = store.context();
		uci_package *p;
		if (uci_load(ctx, "big", &p) != UCI_OK)
			state.SkipWithError("load failed");
		uci_free_context(ctx);
	}
	// An item is a section, so 10 iterations over 2000 sections count as 20,000 items.
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(load_package)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// One staged change, then the commit that rewrites the whole package.
void commit_package(benchmark::State &state)
{
	temp_store store;
	write_large(store, state.range(0));
	for (auto _ : state) {
		// A commit uses up the staged change, so each iteration stages a new one, with the clock
		// stopped.
		state.PauseTiming();
		{
			uci_context *ctx = store.context();
			// The lookup splits this string in place and leaves pointers into it, so it must be a
			// writable array that lives until uci_set is done. It names package big, section h0,
			// option o0 and the new value.
			char address[] = "big.h0.o0=changed";
			uci_ptr ptr;
			if (uci_lookup_ptr(ctx, &ptr, address, true) != UCI_OK || uci_set(ctx, &ptr) != UCI_OK ||
			    uci_save(ctx, ptr.p) != UCI_OK)
				state.SkipWithError("staging failed");
			uci_free_context(ctx);
		}
		state.ResumeTiming();
		// The fresh context makes the timed part a full cycle: parse the file, apply the staged
		// change, write the package back.
		uci_context *ctx = store.context();
		uci_package *p;
		if (uci_load(ctx, "big", &p) != UCI_OK || uci_commit(ctx, &p) != UCI_OK)
			state.SkipWithError("commit failed");
		uci_free_context(ctx);
	}
}
BENCHMARK(commit_package)->Arg(2000)->Unit(benchmark::kMillisecond);

// The library's commit of a loaded package with one staged change, against
// copying its file with a flush in the same directory: best of five each.
void commit_against_copy()
{
	temp_store store;
	write_large(store, 2000);
	std::string big = store.root + "/config/big";
	// Starting values above any real duration, so the first round replaces them.
	double copy = 1e9, commit = 1e9;
	for (int i = 0; i < 5; i++) {
		double t0 = bench::now_seconds();
		bench::copy_with_flush(big.c_str(), (store.root + "/config/.copy").c_str());
		copy = std::min(copy, bench::seconds_since(t0));

		uci_context *ctx = store.context();
		char address[] = "big.h0.o0=changed";
		uci_ptr ptr;
		if (uci_lookup_ptr(ctx, &ptr, address, true) != UCI_OK || uci_set(ctx, &ptr) != UCI_OK ||
		    uci_save(ctx, ptr.p) != UCI_OK) {
			fprintf(stderr, "config bench: staging failed\n");
			return;
		}
		// The clock restarts after the staging, which already loaded the package through the
		// lookup; unlike in commit_package, parsing is left out of this figure.
		t0 = bench::now_seconds();
		if (uci_commit(ctx, &ptr.p) != UCI_OK)
			fprintf(stderr, "config bench: commit failed\n");
		commit = std::min(commit, bench::seconds_since(t0));
		uci_free_context(ctx);
	}
	struct stat st;
	stat(big.c_str(), &st);
	std::string what = "uci_commit of a loaded " + std::to_string(st.st_size / 1024) + " KiB package";
	printf("%-44s %9.2f ms   %-34s %9.2f ms\n", what.c_str(), commit * 1e3, "copying it with a flush", copy * 1e3);
	bench::print_verdict((what + " / copying it with a flush").c_str(), bench::ratio(commit, copy),
	                     bench::bound::at_most, 3);
	// Flushed so that these lines come out before those of the benchmark library.
	fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
	// The sandbox result is kept until the end, so the host figures are still produced when the
	// sandbox run fails.
	int rc = run_in_sandbox();
	commit_against_copy();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return rc;
}
