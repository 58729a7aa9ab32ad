// Listening sockets: one per local address of a -p option. Accepted
// connections go to client_accept.
#pragma once

#include "options.h"

struct server;

// Opens the sockets of one -p option; 0, or -1 after printing why none
// could be opened.
int listener_open(server *srv, const listen_spec &spec);
void listener_close_all();
