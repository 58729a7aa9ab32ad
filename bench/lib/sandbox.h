#pragma once
// What a benchmark that runs inside the sandbox needs of the build: where
// the source tree, the staged root and the built programs are (set by the
// test's environment), and the sandbox's command line over them.

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace bench
{

struct build_tree {
	std::string source, rootfs, bin;
};

// Reads the tree from TARSINU_SOURCE, TARSINU_ROOTFS and TARSINU_BIN;
// false, with a message naming `who`, when one is not set.
inline bool build_tree_from_env(const char *who, build_tree &tree)
{
	const char *source = getenv("TARSINU_SOURCE");
	const char *rootfs = getenv("TARSINU_ROOTFS");
	const char *bin = getenv("TARSINU_BIN");
	if (!source || !rootfs || !bin) {
		fprintf(stderr, "%s: TARSINU_SOURCE, TARSINU_ROOTFS and TARSINU_BIN must be set\n", who);
		return false;
	}
	tree = {source, rootfs, bin};
	return true;
}

// A host path made visible, read-only, at a path inside.
struct bind {
	std::string host, inside;
};

struct sandbox_options {
	bool net = false; // a network namespace of its own
};

// The shell command that runs `command` inside the sandbox over the staged
// root with the given binds.
inline std::string sandbox_command(const build_tree &tree, std::initializer_list<bind> binds,
                                   const std::string &command, sandbox_options options = {})
{
	std::string cmd = "'" + tree.source + "/tools/sandbox' --root '" + tree.rootfs + "'";
	if (options.net)
		cmd += " --net";
	for (const bind &b : binds)
		cmd += " --ro-bind '" + b.host + "' " + b.inside;
	return cmd + " -- " + command;
}

} // namespace bench
