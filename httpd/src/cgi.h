// CGI programs: each request runs the program in a child process with the
// request's meta-variables in its environment and the request body on its
// standard input; what it prints on standard output is its header block,
// then the body of the response. Its standard error stays the server's.
#pragma once

struct client;
struct route;

void cgi_start(client *c, const route &r);
