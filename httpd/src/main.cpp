// uhttpd: the web server. Serves static files from the document root,
// runs CGI programs under the CGI prefix and carries JSON-RPC requests
// under the gateway prefix to the bus, all from one event loop.
#include <cstdio>

#include "bus_link.h"
#include "listener.h"
#include "options.h"
#include "server.h"
#include "uloop.h"

int main(int argc, char **argv)
{
	server srv;
	if (int rc = parse_options(argc, argv, srv.opt); rc != 0)
		return rc;

	server_init_limits(&srv);
	if (uloop_init() != 0) {
		fprintf(stderr, "Failed to start the event loop\n");
		return 1;
	}
	for (auto &spec : srv.opt.listens)
		if (listener_open(&srv, spec) != 0)
			return 1;

	bus_link bus;
	bus_link_init(&bus, srv.opt.socket);
	srv.bus = &bus;
	// Connecting now only saves the first request the wait; without a bus
	// the gateway connects when asked.
	bus_link_get(&bus);

	uloop_run();

	listener_close_all();
	bus_link_done(&bus);
	uloop_done();
	return 0;
}
