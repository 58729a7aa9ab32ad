// The file plug-in's benchmark. rpcd loads its plug-ins from fixed paths,
// so the timings run inside the sandbox with ubusd and rpcd started there.
#include <cstdlib>
#include <string>

#include "sandbox.h"

int main()
{
	bench::build_tree tree;
	if (!bench::build_tree_from_env("file bench", tree))
		return 1;
	std::string cmd = bench::sandbox_command(tree,
	                                         {{tree.bin, "/bench"},
	                                          {tree.source + "/bench/file", "/bench-file"},
	                                          {tree.source + "/tests/lib", "/lib-test"}},
	                                         "/bin/sh /bench-file/run.sh");
	return system(cmd.c_str()) == 0 ? 0 : 1;
}
