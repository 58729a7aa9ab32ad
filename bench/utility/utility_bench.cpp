// Speed of the utility library against baselines measured in the same run:
// JSON text -> blobmsg -> JSON text against json-c's own parse and print of
// the same documents, and timer dispatch at 10,000 against 100,000 timers.
// The ratios are printed at the end; nothing here asserts a time.
#include "blobmsg_json.h"
#include "json_ptr.h"
#include "message_buf.h"
#include "mono_clock.h"
#include "uloop.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "verdict.h"

namespace
{

// {"<key>":[item(0),item(1),...]<rest>}
std::string array_document(const char *key, int items, const std::function<std::string(int)> &item,
                           const char *rest = "")
{
	std::string s = std::string("{\"") + key + "\":[";
	for (int i = 0; i < items; i++) {
		if (i)
			s += ",";
		s += item(i);
	}
	return s + "]" + rest + "}";
}

// Documents shaped like bus replies: an interface dump with nested tables
// and arrays, a long list of numbers, and a text-heavy log read.
std::string interface_dump()
{
	return array_document("interface", 40, [](int i) {
		return "{\"interface\":\"lan" + std::to_string(i) +
		       "\",\"up\":true,\"pending\":false,\"available\":true,"
		       "\"autostart\":true,\"dynamic\":false,\"uptime\":" +
		       std::to_string(86400 + i * 37) +
		       ",\"l3_device\":\"br-lan\",\"proto\":\"static\",\"device\":\"br-lan\",\"metric\":0,"
		       "\"dns_metric\":0,\"delegation\":true,\"ipv4-address\":[{\"address\":\"192.0.2." +
		       std::to_string(i + 1) +
		       "\",\"mask\":24}],\"ipv6-address\":[],\"ipv6-prefix\":[],"
		       "\"route\":[{\"target\":\"0.0.0.0\",\"mask\":0,\"nexthop\":\"192.0.2.254\",\"source\":\"0.0.0.0/"
		       "0\"}],"
		       "\"dns-server\":[\"198.51.100.53\"],\"dns-search\":[],\"inactive\":{\"ipv4-address\":[],"
		       "\"route\":[]},\"data\":{\"load\":0.25,\"ratio\":1.5e-3}}";
	});
}

std::string number_list()
{
	return array_document(
	        "samples", 2000, [](int i) { return std::to_string((int64_t)i * 7919 - 5000000); },
	        ",\"total\":8589934592");
}

std::string log_read()
{
	return array_document("log", 200, [](int i) {
		return "{\"msg\":\"daemon.info dnsmasq[" + std::to_string(1000 + i) +
		       "]: reading /tmp/resolv.conf.d/resolv.conf.auto \\\"quoted\\\"\\tand tabbed\",\"id\":" +
		       std::to_string(i) + ",\"priority\":6,\"source\":1,\"time\":1766836800123}";
	});
}

const std::vector<std::string> &documents()
{
	static const std::vector<std::string> docs = {interface_dump(), number_list(), log_read()};
	return docs;
}

void json_c_alone(benchmark::State &state)
{
	for (auto _ : state) {
		for (auto &doc : documents()) {
			json_ptr obj(json_tokener_parse(doc.c_str()));
			const char *text = json_object_to_json_string_ext(obj.get(), JSON_C_TO_STRING_PLAIN);
			benchmark::DoNotOptimize(text);
		}
	}
}
BENCHMARK(json_c_alone);

void through_blobmsg(benchmark::State &state)
{
	message_buf b;
	for (auto _ : state) {
		for (auto &doc : documents()) {
			if (b.reset() < 0) {
				state.SkipWithError("no memory for the message");
				return;
			}
			if (!blobmsg_add_json_from_string(b.get(), doc.c_str()))
				state.SkipWithError("conversion failed");
			char *text = blobmsg_format_json(b.head(), true);
			benchmark::DoNotOptimize(text);
			free(text);
		}
	}
}
BENCHMARK(through_blobmsg);

int fired;
int to_fire;

void on_timer(uloop_timeout *)
{
	if (++fired == to_fire)
		uloop_end();
}

// Arms n timers with expiries in the past, then runs the loop until every
// one has fired. `ordered` arms them in expiry order, as a daemon does that
// gives each new request the same time-out; otherwise the expiries come in
// random order, the worst case for any ordered structure and for the cache.
void dispatch(benchmark::State &state, bool ordered)
{
	int n = (int)state.range(0);
	std::vector<uloop_timeout> timers((size_t)n);
	std::vector<int> delays((size_t)n);
	std::mt19937 rng(1);
	for (size_t i = 0; i < delays.size(); i++)
		delays[i] = ordered ? (int)i * 10 : (int)(rng() % 1000000);
	if (uloop_init() < 0) {
		state.SkipWithError("the event loop cannot be set up");
		return;
	}
	for (auto _ : state) {
		timespec ts = monotonic_now();
		fired = 0;
		to_fire = n;
		for (int i = 0; i < n; i++) {
			uloop_timeout &t = timers[(size_t)i];
			t = {};
			t.cb = on_timer;
			int64_t us = (int64_t)(ts.tv_sec - 2) * 1000000 + ts.tv_nsec / 1000 + delays[(size_t)i];
			t.time = timeval{(time_t)(us / 1000000), (suseconds_t)(us % 1000000)};
			uloop_timeout_add(&t);
		}
		uloop_run();
	}
	uloop_done();
}

void timers_in_order(benchmark::State &state)
{
	dispatch(state, true);
}
BENCHMARK(timers_in_order)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void timers_random(benchmark::State &state)
{
	dispatch(state, false);
}
BENCHMARK(timers_random)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class ratio_reporter : public benchmark::ConsoleReporter
{
      public:
	// Without colour codes: the log is no terminal.
	ratio_reporter() : ConsoleReporter(OO_Tabular) {}
	std::map<std::string, double> times;
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (auto &run : runs)
			times[run.benchmark_name()] = run.GetAdjustedRealTime();
	}
};

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	ratio_reporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	auto &t = reporter.times;
	bench::print_verdict("JSON -> blobmsg -> JSON / json-c parse and print",
	                     bench::ratio(t["through_blobmsg"], t["json_c_alone"]), bench::bound::at_most, 1.5);
	for (const char *kind : {"timers_in_order", "timers_random"}) {
		std::string small = std::string(kind) + "/10000", big = std::string(kind) + "/100000";
		bench::print_verdict((std::string(kind) + ", time of 100,000 timers / of 10,000").c_str(),
		                     bench::ratio(t[big], t[small]), bench::bound::at_most, 11);
	}
	benchmark::Shutdown();
	return 0;
}
