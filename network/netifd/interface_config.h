// The configured logical interfaces: the `interface` sections of the
// `network` package, as the dump lists them.
#pragma once

#include <string>
#include <vector>

struct interface_config {
	std::string name;
	std::string proto;  // empty: the section names none
	std::string device; // option `device`, else the older `ifname`; may be empty
	bool autostart = true;
};

// Reads CONFDIR/network (confdir NULL: the library's default). The list is
// sorted by name in byte order. Returns 0, or a negative errno when the
// package cannot be loaded (the list is then empty).
int read_interface_configs(const char *confdir, std::vector<interface_config> &out);
