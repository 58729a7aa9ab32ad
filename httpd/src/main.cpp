// uhttpd: the web server. Serves static files from the document root,
// runs CGI programs under the CGI prefix and carries JSON-RPC requests
// under the gateway prefix to the bus, all from one event loop.
#include <cstring>

#include "bus_link.h"
#include "daemon_log.h"
#include "listener.h"
#include "options.h"
#include "server.h"
#include "uloop.h"

int main(int argc, char **argv)
{
	server srv;
	if (int rc = parse_options(argc, argv, srv.opt); rc != 0)
		return rc;

	// The server's messages have always gone to its standard error,
	// where its supervisor collects them.
	daemon_log_open({"uhttpd", 0, LOG_DAEMON, DAEMON_LOG_STDERR});
	server_init_limits(&srv);
	if (int rc = uloop_init(); rc < 0) {
		daemon_log(LOG_ERR, "Failed to start the event loop: %s", strerror(-rc));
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
