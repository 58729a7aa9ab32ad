// The web server's benchmark. The static cases run uhttpd from the build
// beside the peers installed on the machine, in a network and mount
// namespace of their own; the gateway needs rpcd's fixed plug-in paths, so
// it runs inside the sandbox with the bus started there. The Routes page
// is timed in headless Chromium against the whole stack.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sandbox.h"

int main()
{
	bench::build_tree tree;
	if (!bench::build_tree_from_env("httpd bench", tree))
		return 1;
	std::string here = tree.source + "/bench/httpd";
	std::string statics = "unshare --net --mount sh '" + here + "/static.sh' '" + tree.bin + "/uhttpd'";
	std::string gateway = bench::sandbox_command(
	        tree, {{tree.bin, "/bench"}, {here, "/bench-httpd"}, {tree.source + "/tests/lib", "/lib-test"}},
	        "/bin/sh /bench-httpd/gateway.sh", {.net = true});
	std::string routes = "'" + here + "/routes.sh'";
	bool ok = true;
	for (const std::string *part : {&statics, &gateway, &routes}) {
		fflush(stdout);
		ok = system(part->c_str()) == 0 && ok;
	}
	return ok ? 0 : 1;
}
