/*
 * Turns the command line into an options record, with prefixes and document root normalised so
 * that other code can join and compare them directly. parse_options walks the flags and passes -p
 * values to parse_listen, then checks both URL prefixes once the loop is over, defaults included.
 * Errors end in the usage text and exit status 1.
 */
#include "options.h"

#include <cstdio>
#include <unistd.h>

namespace
{

bool valid_port(const std::string &port)
{
	// Five digits at most keep n below 100000, so it cannot overflow; "70000" gets through the
	// loop and fails the range test.
	if (port.empty() || port.size() > 5)
		return false;
	unsigned n = 0;
	for (char c : port) {
		if (c < '0' || c > '9')
			return false;
		n = n * 10 + static_cast<unsigned>(c - '0');
	}
	return n >= 1 && n <= 65535;
}

// A URL prefix: "/" followed by something, no trailing "/".
bool valid_prefix(std::string &prefix)
{
	// "/ubus/" becomes "/ubus", since the router looks for a "/" right after the prefix; a lone
	// "/" stays and is refused.
	while (prefix.size() > 1 && prefix.back() == '/')
		prefix.pop_back();
	return prefix.size() > 1 && prefix[0] == '/';
}

int usage(const char *prog)
{
	fprintf(stderr,
	        "Usage: %s -p [addr:]port [options]\n"
	        "  -p [addr:]port  Listen on the port (repeatable; IPv6 addresses in brackets)\n"
	        "  -h directory    Document root (default /www)\n"
	        "  -x prefix       URL prefix of CGI programs (default /cgi-bin)\n"
	        "  -u prefix       URL prefix of the JSON-RPC bus gateway (default /ubus)\n"
	        "  -s path         Bus socket (default the bus's own)\n",
	        prog);
	return 1;
}

} // namespace

bool parse_listen(const std::string &arg, listen_spec &out)
{
	out = listen_spec{};
	if (!arg.empty() && arg[0] == '[') {
		// For "[::1]:80" close is 4, so the host is "::1" and the port starts at offset 6; "[]:80"
		// has close at 1 and is refused.
		size_t close = arg.find(']');
		if (close == std::string::npos || close == 1 || close + 1 >= arg.size() || arg[close + 1] != ':')
			return false;
		out.host = arg.substr(1, close - 1);
		out.port = arg.substr(close + 2);
		return valid_port(out.port);
	}
	size_t colon = arg.rfind(':');
	if (colon == std::string::npos) {
		out.port = arg;
		return valid_port(out.port);
	}
	if (colon == 0 || arg.find(':') != colon)
		return false;
	out.host = arg.substr(0, colon);
	out.port = arg.substr(colon + 1);
	return valid_port(out.port);
}

int parse_options(int argc, char **argv, options &opt)
{
	optind = 1;
	int c;
	while ((c = getopt(argc, argv, "p:h:x:u:s:")) != -1) {
		switch (c) {
		case 'p': {
			listen_spec spec;
			if (!parse_listen(optarg, spec)) {
				fprintf(stderr, "Invalid listen address: %s\n", optarg);
				return usage(argv[0]);
			}
			opt.listens.push_back(spec);
			break;
		}
		case 'h':
			opt.docroot = optarg;
			break;
		case 'x':
			opt.cgi_prefix = optarg;
			break;
		case 'u':
			opt.ubus_prefix = optarg;
			break;
		case 's':
			opt.socket = optarg;
			break;
		default:
			return usage(argv[0]);
		}
	}
	if (optind < argc || opt.listens.empty())
		return usage(argv[0]);
	if (!valid_prefix(opt.cgi_prefix) || !valid_prefix(opt.ubus_prefix)) {
		fprintf(stderr, "A URL prefix must start with / and name something\n");
		return usage(argv[0]);
	}
	// Request paths start with "/" and are appended straight to docroot; a root of "/" is kept as
	// it is.
	while (opt.docroot.size() > 1 && opt.docroot.back() == '/')
		opt.docroot.pop_back();
	return 0;
}
