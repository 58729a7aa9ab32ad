// The file plug-in's benchmark. rpcd loads its plug-ins from fixed paths,
// so the timings run inside the sandbox with ubusd and rpcd started there.
#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
	const char *source = getenv("TARSINU_SOURCE");
	const char *rootfs = getenv("TARSINU_ROOTFS");
	const char *bin = getenv("TARSINU_BIN");
	if (!source || !rootfs || !bin) {
		fprintf(stderr, "file bench: TARSINU_SOURCE, TARSINU_ROOTFS and TARSINU_BIN must be set\n");
		return 1;
	}
	std::string cmd = std::string("'") + source + "/tools/sandbox' --root '" + rootfs + "' --ro-bind '" + bin +
	                  "' /bench --ro-bind '" + source + "/bench/file' /bench-file --ro-bind '" + source +
	                  "/tests/lib' /lib-test -- /bin/sh /bench-file/run.sh";
	return system(cmd.c_str()) == 0 ? 0 : 1;
}
