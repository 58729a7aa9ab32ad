// The web server's benchmark. The static cases run uhttpd from the build
// beside the peers installed on the machine, in a network and mount
// namespace of their own; the gateway needs rpcd's fixed plug-in paths, so
// it runs inside the sandbox with the bus started there. The Routes page
// is timed in headless Chromium against the whole stack.
#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
	const char *source = getenv("TARSINU_SOURCE");
	const char *rootfs = getenv("TARSINU_ROOTFS");
	const char *bin = getenv("TARSINU_BIN");
	if (!source || !rootfs || !bin) {
		fprintf(stderr, "httpd bench: TARSINU_SOURCE, TARSINU_ROOTFS and TARSINU_BIN must be set\n");
		return 1;
	}
	std::string here = std::string(source) + "/bench/httpd";
	std::string statics = "unshare --net --mount sh '" + here + "/static.sh' '" + bin + "/uhttpd'";
	std::string gateway = std::string("'") + source + "/tools/sandbox' --root '" + rootfs + "' --net --ro-bind '" +
	                      bin + "' /bench --ro-bind '" + here + "' /bench-httpd --ro-bind '" + source +
	                      "/tests/lib' /lib-test -- /bin/sh /bench-httpd/gateway.sh";
	std::string routes = "'" + here + "/routes.sh'";
	bool ok = true;
	for (const std::string *part : {&statics, &gateway, &routes}) {
		fflush(stdout);
		ok = system(part->c_str()) == 0 && ok;
	}
	return ok ? 0 : 1;
}
