#include "options.h"

#include "server_limits.h"
#include "request_parser.h"

#include <cstdio>
#include <cstdlib>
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
	const options defaults;
	fprintf(stderr,
	        "Usage: %s -p [addr:]port [options]\n"
	        "  -p [addr:]port  Listen on the port (repeatable; IPv6 addresses in brackets)\n"
	        "  -h directory    Document root (default /www)\n"
	        "  -x prefix       URL prefix of CGI programs (default /cgi-bin)\n"
	        "  -u prefix       URL prefix of the JSON-RPC bus gateway (default /ubus)\n"
	        "  -s path         Bus socket (default the bus's own)\n"
	        "  -n count        Connections in all, 1 to 65535 (default %d, held below the\n"
	        "                  descriptor limit); past it an idle kept-alive one is closed,\n"
	        "                  else the new one gets 503\n"
	        "  -a count        Connections from one client address, 1 to 65535 (default %d);\n"
	        "                  past it the new one gets 503\n"
	        "  -t seconds      Run time of a CGI program, 1 to 86400 (default %d); past it the\n"
	        "                  program is killed: 504, or the connection closes mid-answer\n"
	        "  -T seconds      The RPC daemon's command time-out, 1 to 86400 (default %d);\n"
	        "                  a forwarded call waits %d s longer\n"
	        "Fixed limits: request head %zu bytes (431), whole within %d s of its first\n"
	        "byte (408); body %llu KiB for the gateway and CGI programs, %llu KiB for files\n"
	        "(413); kept-alive idle %d s; body or answer stalled %d s (closed);\n"
	        "JSON-RPC batch %zu requests (-32600), answers %zu KiB (-32603 for the rest);\n"
	        "bus look-up unanswered %d s (-32000)\n",
	        prog, defaults.max_connections, defaults.max_per_address, defaults.cgi_timeout_s,
	        defaults.rpc_timeout_s, gateway_call_margin_s, http_max_head, head_timeout_ms / 1000, gateway_body_limit / 1024,
	        file_body_limit / 1024, idle_timeout_ms / 1000, transfer_idle_ms / 1000, gateway_max_batch,
	        gateway_max_answer / 1024, gateway_lookup_timeout_ms / 1000);
	return 1;
}

// A whole number from 1 to max.
bool parse_count(const char *arg, int max, int &out)
{
	char *end = nullptr;
	long n = strtol(arg, &end, 10);
	if (!*arg || *end || n < 1 || n > max)
		return false;
	out = static_cast<int>(n);
	return true;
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
	while ((c = getopt(argc, argv, "p:h:x:u:s:n:a:t:T:")) != -1) {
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
		case 'n':
		case 'a':
		case 't':
		case 'T': {
			int &field = c == 'n' ? opt.max_connections
			             : c == 'a' ? opt.max_per_address
			             : c == 't' ? opt.cgi_timeout_s
			                        : opt.rpc_timeout_s;
			int max = c == 'n' || c == 'a' ? 65535 : 86400;
			if (!parse_count(optarg, max, field)) {
				fprintf(stderr, "Invalid count for -%c: %s\n", c, optarg);
				return usage(argv[0]);
			}
			break;
		}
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
	while (opt.docroot.size() > 1 && opt.docroot.back() == '/')
		opt.docroot.pop_back();
	return 0;
}
