// Command line of uhttpd:
//   uhttpd -p [ADDR:]PORT [-p ...] [-h DOCROOT] [-x CGI_PREFIX] [-u UBUS_PREFIX] [-s SOCKET]
//          [-n CONNECTIONS] [-a PER_ADDRESS] [-t CGI_SECONDS] [-T RPC_SECONDS]
// An IPv6 address is written in brackets ("[::1]:80"); without an address
// the port is opened on every local address of both families.
#pragma once

#include <string>
#include <vector>

struct listen_spec {
	std::string host; // empty: every address
	std::string port;
};

struct options {
	std::vector<listen_spec> listens;
	std::string docroot = "/www";
	std::string cgi_prefix = "/cgi-bin";
	std::string ubus_prefix = "/ubus";
	std::string socket; // empty: the bus's default socket
	int max_connections = 256;  // in all (held below the descriptor limit)
	int max_per_address = 128;  // from one client address
	int cgi_timeout_s = 60;     // run time of a CGI program
	int rpc_timeout_s = 120;    // the RPC daemon's command time-out
};

// A forwarded call waits this much longer than the RPC daemon's command
// time-out, so a slow command ends with the daemon's own answer.
constexpr int gateway_call_margin_s = 10;

// Splits "[ADDR:]PORT"; false for an empty address, a port that is not a
// number from 1 to 65535, or an unbracketed address with colons.
bool parse_listen(const std::string &arg, listen_spec &out);

// Fills opt from the command line. Returns 0, or the exit status to end
// with after the usage text has been printed on standard error.
int parse_options(int argc, char **argv, options &opt);
