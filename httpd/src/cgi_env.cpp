#include "cgi_env.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include "client.h"
#include "router.h"
#include "server.h"

namespace
{

void address_of(const sockaddr_storage &sa, std::string &addr, std::string &port)
{
	// Stays empty for a family other than IPv4 and IPv6, so addr becomes empty and port is left as
	// the caller passed it.
	char buf[INET6_ADDRSTRLEN] = "";
	if (sa.ss_family == AF_INET) {
		auto *in = reinterpret_cast<const sockaddr_in *>(&sa);
		inet_ntop(AF_INET, &in->sin_addr, buf, sizeof(buf));
		port = std::to_string(ntohs(in->sin_port));
	} else if (sa.ss_family == AF_INET6) {
		auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&sa);
		// An IPv4 client on a dual-stack socket is shown as IPv4.
		if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
			inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], buf, sizeof(buf));
		else
			inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof(buf));
		port = std::to_string(ntohs(in6->sin6_port));
	}
	addr = buf;
}

// HTTP_ plus the name in upper case with "-" as "_"; false for a name
// that cannot be a variable name, which is then left out.
bool header_variable(const std::string &name, std::string &out)
{
	out = "HTTP_";
	for (char c : name) {
		if (c >= 'a' && c <= 'z')
			out += static_cast<char>(c - 'a' + 'A');
		else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
			out += c;
		else if (c == '-' || c == '_')
			out += '_';
		else
			return false;
	}
	return true;
}

void add_headers(const http_request &req, std::vector<std::string> &env)
{
	// Collected here before going to env, because a later header may still extend an earlier
	// value; a vector keeps the order of first appearance.
	std::vector<std::pair<std::string, std::string>> vars;
	for (auto &h : req.headers) {
		std::string var;
		if (strcasecmp(h.first.c_str(), "Content-Length") == 0 ||
		    strcasecmp(h.first.c_str(), "Content-Type") == 0)
			continue;
		// A "Proxy" header would become HTTP_PROXY, which programs
		// take for their outgoing proxy setting.
		if (!header_variable(h.first, var) || var == "HTTP_PROXY")
			continue;
		bool merged = false;
		for (auto &v : vars) {
			// Compares converted names, so two Accept headers "a" and "b" give one HTTP_ACCEPT=a,
			// b, while cookies are joined with "; " as within a Cookie header.
			if (v.first == var) {
				v.second += var == "HTTP_COOKIE" ? "; " : ", ";
				v.second += h.second;
				merged = true;
			}
		}
		if (!merged)
			vars.emplace_back(var, h.second);
	}
	for (auto &v : vars)
		env.push_back(v.first + "=" + v.second);
}

} // namespace

std::vector<std::string> cgi_environment(const client *c, const route &r)
{
	const http_request &req = c->req();
	const options &opt = c->srv->opt;
	std::string remote_addr, remote_port, local_addr, local_port;
	address_of(c->peer, remote_addr, remote_port);
	// The local address is asked for only here: few requests need it.
	sockaddr_storage local{};
	socklen_t len = sizeof(local);
	getsockname(c->sock.get(), reinterpret_cast<sockaddr *>(&local), &len);
	address_of(local, local_addr, local_port);

	std::string server_name = local_addr;
	if (const std::string *host = req.header("Host"); host && !host->empty()) {
		server_name = *host;
		// Drop a port, but not the colons of a bracketed IPv6 address.
		size_t colon = server_name.rfind(':');
		if (colon != std::string::npos && server_name.find(']', colon) == std::string::npos)
			server_name.erase(colon);
	}

	std::vector<std::string> env = {
	        "GATEWAY_INTERFACE=CGI/1.1",
	        "SERVER_SOFTWARE=uhttpd",
	        "SERVER_PROTOCOL=HTTP/1." + std::to_string(req.minor_version),
	        "SERVER_NAME=" + server_name,
	        "SERVER_ADDR=" + local_addr,
	        "SERVER_PORT=" + local_port,
	        "REMOTE_ADDR=" + remote_addr,
	        "REMOTE_HOST=" + remote_addr,
	        "REMOTE_PORT=" + remote_port,
	        "REQUEST_METHOD=" + req.method,
	        "REQUEST_URI=" + req.target,
	        "SCRIPT_NAME=" + r.script_name,
	        "SCRIPT_FILENAME=" + r.fs_path,
	        "QUERY_STRING=" + req.query,
	        "DOCUMENT_ROOT=" + opt.docroot,
	        "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
	        "REDIRECT_STATUS=200",
	};
	if (!r.path_info.empty())
		env.push_back("PATH_INFO=" + r.path_info);
	if (req.content_length > 0 || req.method == "POST")
		env.push_back("CONTENT_LENGTH=" + std::to_string(req.content_length));
	if (const std::string *type = req.header("Content-Type"))
		env.push_back("CONTENT_TYPE=" + *type);
	add_headers(req, env);
	return env;
}
