// Which part of the server answers a request: the bus gateway under its
// prefix, CGI programs under theirs, static files from the document root
// for everything else.
#pragma once

#include <sys/stat.h>

#include <string>

struct client;
struct options;
struct http_request;

enum class route_kind { gateway, cgi, file, error, redirect };

struct route {
	route_kind kind = route_kind::error;
	int status = 404;        // for error
	std::string fs_path;     // the file, or the CGI program
	std::string script_name; // URL path of the CGI program
	std::string path_info;   // what follows it
	std::string location;    // for redirect
	struct stat st {};      // of the file, when it was resolved
};

// Largest request body taken for the request.
unsigned long long router_body_limit(const options &opt, const http_request &req);

// Maps the request to what answers it (no side effects beyond stat).
route router_resolve(const options &opt, const http_request &req);

// Answers c's request.
void router_dispatch(client *c);
