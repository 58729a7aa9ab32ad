#include "router.h"

#include <sys/stat.h>
#include <unistd.h>

#include "cgi.h"
#include "client.h"
#include "gateway.h"
#include "server_limits.h"
#include "server.h"
#include "static_file.h"

namespace
{

bool under(const std::string &path, const std::string &prefix)
{
	return path.compare(0, prefix.size(), prefix) == 0 &&
	       (path.size() == prefix.size() || path[prefix.size()] == '/');
}

route error(int status)
{
	route r;
	r.kind = route_kind::error;
	r.status = status;
	return r;
}

route resolve_cgi(const options &opt, const http_request &req)
{
	// The programs live below the document root at the prefix's path;
	// the first regular file on the way down is the program and the rest
	// of the path is its PATH_INFO.
	std::string fs = opt.docroot + opt.cgi_prefix;
	std::string url = opt.cgi_prefix;
	size_t pos = opt.cgi_prefix.size();
	const std::string &path = req.path;
	while (pos < path.size()) {
		size_t end = path.find('/', pos + 1);
		if (end == std::string::npos)
			end = path.size();
		std::string seg = path.substr(pos, end - pos);
		if (seg == "/")
			break;
		fs += seg;
		url += seg;
		struct stat st;
		if (stat(fs.c_str(), &st) != 0)
			return error(404);
		if (S_ISREG(st.st_mode)) {
			if (access(fs.c_str(), X_OK) != 0)
				return error(403);
			route r;
			r.kind = route_kind::cgi;
			r.fs_path = fs;
			r.script_name = url;
			r.path_info = path.substr(end);
			return r;
		}
		if (!S_ISDIR(st.st_mode))
			return error(403);
		pos = end;
	}
	return error(403);
}

route resolve_file(const options &opt, const http_request &req)
{
	std::string fs = opt.docroot + req.path;
	struct stat st;
	if (stat(fs.c_str(), &st) != 0)
		return error(404);
	if (S_ISDIR(st.st_mode)) {
		if (req.path.back() != '/') {
			route r;
			r.kind = route_kind::redirect;
			r.location = req.path + "/" + (req.query.empty() ? "" : "?" + req.query);
			return r;
		}
		fs += "index.html";
		if (stat(fs.c_str(), &st) != 0)
			return error(403);
	}
	if (!S_ISREG(st.st_mode))
		return error(403);
	route r;
	r.kind = route_kind::file;
	r.fs_path = fs;
	r.st = st;
	return r;
}

} // namespace

unsigned long long router_body_limit(const options &opt, const http_request &req)
{
	if (under(req.path, opt.ubus_prefix))
		return gateway_body_limit;
	if (under(req.path, opt.cgi_prefix))
		return cgi_body_limit;
	return file_body_limit;
}

route router_resolve(const options &opt, const http_request &req)
{
	if (under(req.path, opt.ubus_prefix)) {
		route r;
		r.kind = route_kind::gateway;
		return r;
	}
	if (under(req.path, opt.cgi_prefix))
		return resolve_cgi(opt, req);
	return resolve_file(opt, req);
}

void router_dispatch(client *c)
{
	const std::string &m = c->req().method;
	route r = router_resolve(c->srv->opt, c->req());
	switch (r.kind) {
	case route_kind::gateway:
		if (m != "POST")
			return client_send(c, 405, "text/plain", "Only POST is served here\n", {{"Allow", "POST"}});
		return gateway_start(c);
	case route_kind::cgi:
		if (m != "GET" && m != "HEAD" && m != "POST")
			return client_send_error(c, 501);
		return cgi_start(c, r);
	case route_kind::file:
		if (m != "GET" && m != "HEAD")
			return client_send(c, 405, "text/plain", "Only GET and HEAD are served here\n",
			                   {{"Allow", "GET, HEAD"}});
		return static_file_start(c, r);
	case route_kind::redirect:
		return client_send(c, 302, "text/plain", "", {{"Location", r.location}});
	case route_kind::error:
		return client_send_error(c, r.status);
	}
}
