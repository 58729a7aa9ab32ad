// The access-control entries both benchmarks grant: shipped-style entries
// plus unrelated per-directory ones up to the wanted count, and the checks
// they time (granted and denied, near and far from other prefixes).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> bench_entries(int count)
{
	std::vector<std::pair<std::string, std::string>> out = {
	        {"/*", "list"},
	        {"/etc/opkg/*.conf", "read"},
	        {"/sbin/ip -[46] neigh show", "exec"},
	        {"/tmp/upload.bin", "write"},
	        {"/www/*", "read"},
	};
	for (int i = 0; (int)out.size() < count; i++) {
		char object[64];
		snprintf(object, sizeof(object), "/srv/area%04d/*", i);
		out.emplace_back(object, i % 2 ? "read" : "write");
	}
	out.resize(count);
	return out;
}

struct bench_check {
	const char *object, *function;
};

inline const std::vector<bench_check> &bench_checks()
{
	static const std::vector<bench_check> checks = {
	        {"/etc/opkg/a/b.conf", "read"}, {"/sbin/ip -6 neigh show", "exec"}, {"/var/log/messages", "read"},
	        {"/srv/area0001/x", "write"},   {"/www/index.html", "read"},        {"/tmp/upload.bin", "write"},
	};
	return checks;
}
