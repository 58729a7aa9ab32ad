// The kernel's view of the network devices that the dump reports on: each
// link with its flags, addresses and the routes that leave through it.
// Read afresh for every dump, so the reply never lags behind the kernel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct kernel_address {
	int family = 0; // AF_INET or AF_INET6
	std::string address;
	int mask = 0;
	std::string ptpaddress; // the peer of a point-to-point address, else empty
	bool has_lifetime = false;
	uint32_t preferred = 0, valid = 0; // seconds, when has_lifetime
};

struct kernel_route {
	int family = 0;
	std::string target; // network address, "0.0.0.0" / "::" for a default route
	int mask = 0;
	std::string nexthop; // the gateway, or the family's unspecified address
	uint32_t metric = 0;
	uint32_t table = 0;
	std::string source; // "address/length" of a source-specific route, else empty
};

struct kernel_link {
	bool up = false; // administratively up
	std::vector<kernel_address> addresses;
	std::vector<kernel_route> routes;
};

using kernel_snapshot = std::map<std::string, kernel_link>;

// Fills `out` by device name. Addresses leave out IPv6 link-local ones;
// routes are the unicast routes of the main table that the kernel did not
// add for an address itself. Returns 0 or a negative errno.
int read_kernel_snapshot(kernel_snapshot &out);
