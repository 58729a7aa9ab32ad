// uci [-q] <command> [<arguments>]: the command-line tool of the
// configuration store, over /etc/config with staged changes in /tmp/.uci.
#include "session.h"

#include <cstdio>
#include <cstring>

// On success, first is the index of the command word, or argc if there is none. A lone "-" ends
// the options. For "-qx" the result is false but quiet is already set, so main leaves out the
// usage text.
static bool parse_options(int argc, char **argv, int &first, bool &quiet)
{
	quiet = false;
	for (first = 1; first < argc && argv[first][0] == '-' && argv[first][1]; first++) {
		for (const char *c = argv[first] + 1; *c; c++) {
			if (*c != 'q')
				return false;
			quiet = true;
		}
	}
	return true;
}

int main(int argc, char **argv)
{
	int first;
	bool quiet;
	bool options_ok = parse_options(argc, argv, first, quiet);
	const command *cmd = options_ok && first < argc ? find_command(argv[first]) : nullptr;
	// For "uci get a.b", argc is 3 and first is 1, leaving n at 1.
	int n = argc - first - 1;
	if (!cmd || n < cmd->min_args || n > cmd->max_args) {
		if (!quiet)
			print_usage();
		return 255;
	}

	session s{uci_alloc_context(), quiet};
	if (!s.ctx) {
		if (!quiet)
			fprintf(stderr, "uci: %s\n", uci_strerror(UCI_ERR_MEM));
		return 1;
	}
	arguments args(argv + first + 1, argv + argc);
	int rc = cmd->run(s, args);
	uci_free_context(s.ctx);
	return rc == 0 ? 0 : 1;
}
