// The store's benchmark: the process timings run inside the sandbox (the
// tool's paths are fixed), then the library's own figures on the host.
#include "uci.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "verdict.h"

namespace
{

int run_in_sandbox()
{
	const char *source = getenv("TARSINU_SOURCE");
	const char *rootfs = getenv("TARSINU_ROOTFS");
	const char *bin = getenv("TARSINU_BIN");
	if (!source || !rootfs || !bin) {
		fprintf(stderr, "config bench: TARSINU_SOURCE, TARSINU_ROOTFS and TARSINU_BIN must be set\n");
		return 1;
	}
	std::string cmd = std::string("'") + source + "/tools/sandbox' --root '" + rootfs + "' --ro-bind '" + bin +
	                  "' /bench -- /bench/config_timer";
	return system(cmd.c_str()) == 0 ? 0 : 1;
}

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
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(load_package)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// One staged change, then the commit that rewrites the whole package.
void commit_package(benchmark::State &state)
{
	temp_store store;
	write_large(store, state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		{
			uci_context *ctx = store.context();
			char address[] = "big.h0.o0=changed";
			uci_ptr ptr;
			if (uci_lookup_ptr(ctx, &ptr, address, true) != UCI_OK || uci_set(ctx, &ptr) != UCI_OK ||
			    uci_save(ctx, ptr.p) != UCI_OK)
				state.SkipWithError("staging failed");
			uci_free_context(ctx);
		}
		state.ResumeTiming();
		uci_context *ctx = store.context();
		uci_package *p;
		if (uci_load(ctx, "big", &p) != UCI_OK || uci_commit(ctx, &p) != UCI_OK)
			state.SkipWithError("commit failed");
		uci_free_context(ctx);
	}
}
BENCHMARK(commit_package)->Arg(2000)->Unit(benchmark::kMillisecond);

double seconds()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void copy_with_flush(const std::string &from, const std::string &to)
{
	int in = open(from.c_str(), O_RDONLY);
	int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	char buf[65536];
	ssize_t n;
	while ((n = read(in, buf, sizeof(buf))) > 0)
		if (write(out, buf, static_cast<size_t>(n)) != n)
			break;
	fsync(out);
	close(out);
	close(in);
}

// The library's commit of a loaded package with one staged change, against
// copying its file with a flush in the same directory: best of five each.
void commit_against_copy()
{
	temp_store store;
	write_large(store, 2000);
	std::string big = store.root + "/config/big";
	double copy = 1e9, commit = 1e9;
	for (int i = 0; i < 5; i++) {
		double t0 = seconds();
		copy_with_flush(big, store.root + "/config/.copy");
		copy = std::min(copy, seconds() - t0);

		uci_context *ctx = store.context();
		char address[] = "big.h0.o0=changed";
		uci_ptr ptr;
		if (uci_lookup_ptr(ctx, &ptr, address, true) != UCI_OK || uci_set(ctx, &ptr) != UCI_OK ||
		    uci_save(ctx, ptr.p) != UCI_OK) {
			fprintf(stderr, "config bench: staging failed\n");
			return;
		}
		t0 = seconds();
		if (uci_commit(ctx, &ptr.p) != UCI_OK)
			fprintf(stderr, "config bench: commit failed\n");
		commit = std::min(commit, seconds() - t0);
		uci_free_context(ctx);
	}
	struct stat st;
	stat(big.c_str(), &st);
	std::string what = "uci_commit of a loaded " + std::to_string(st.st_size / 1024) + " KiB package";
	printf("%-44s %9.2f ms   %-34s %9.2f ms\n", what.c_str(), commit * 1e3, "copying it with a flush", copy * 1e3);
	bench::print_verdict((what + " / copying it with a flush").c_str(), bench::ratio(commit, copy),
	                     bench::bound::at_most, 3);
	fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
	int rc = run_in_sandbox();
	commit_against_copy();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return rc;
}
