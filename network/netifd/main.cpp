// netifd [-s SOCKET] [-c CONFDIR]
//
// Publishes the configured logical interfaces of the `network` package and
// the kernel's state of their devices on the bus as `network.interface`.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "daemon_log.h"
#include "interface_object.h"
#include "libubus.h"

namespace
{

struct options {
	const char *socket = nullptr;
	const char *confdir = nullptr;
};

int parse_options(int argc, char **argv, options &opt)
{
	int c;
	while ((c = getopt(argc, argv, "s:c:")) != -1) {
		switch (c) {
		case 's':
			opt.socket = optarg;
			break;
		case 'c':
			opt.confdir = optarg;
			break;
		default:
			fprintf(stderr, "Usage: %s [-s SOCKET] [-c CONFDIR]\n", argv[0]);
			return 1;
		}
	}
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	options opt;
	if (int rc = parse_options(argc, argv, opt); rc != 0)
		return rc;

	daemon_log_setup log;
	log.targets = DAEMON_LOG_STDERR;
	daemon_log_open(log);
	// The loop also ignores SIGPIPE and takes SIGTERM; without it there is
	// no daemon to run.
	if (int rc = uloop_init(); rc < 0) {
		daemon_log(LOG_ERR, "Failed to start the event loop: %s", strerror(-rc));
		return 1;
	}
	ubus_context *ctx = ubus_connect(opt.socket);
	if (!ctx) {
		daemon_log(LOG_ERR, "Failed to connect to the bus");
		return 1;
	}
	// Without the bus there is nothing to serve; the supervisor restarts us.
	ubus_set_connection_lost(ctx, [](ubus_context *) { uloop_end(); });
	ubus_add_uloop(ctx);
	if (int rc = interface_object_register(ctx, opt.confdir); rc != 0) {
		daemon_log(LOG_ERR, "Failed to publish network.interface: %s", ubus_strerror(rc));
		ubus_free(ctx);
		return 1;
	}
	uloop_run();

	ubus_free(ctx);
	uloop_done();
	return 0;
}
