// The environment of a CGI program: the request's meta-variables and one
// HTTP_* variable per request header.
#pragma once

#include <string>
#include <vector>

struct client;
struct route;

std::vector<std::string> cgi_environment(const client *c, const route &r);
