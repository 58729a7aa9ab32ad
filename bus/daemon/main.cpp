// ubusd [-s SOCKET] [-A ACL_DIR] [-u USER] [-c CLIENTS]
//
// The bus daemon: listens on SOCKET (default /var/run/ubus/ubus.sock),
// which every local user may connect to, then gives up root for the
// account USER (default "ubus") and routes messages until it is told to
// stop. SIGHUP re-reads the access-control files of ACL_DIR (default
// /usr/share/acl.d). At most CLIENTS clients are connected at once; the
// bounds on what each may make the daemon hold are in client_limits.h and
// in the usage text.
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "client_limits.h"
#include "connection.h"
#include "core.h"
#include "daemon_log.h"
#include "loop_watch.h"
#include "uloop.h"

namespace
{

struct options {
	const char *socket = UBUS_DEFAULT_SOCKET;
	const char *acl_dir = "/usr/share/acl.d";
	const char *user = "ubus";
	unsigned int clients = ubusd::default_client_limit;
};

int usage(const char *name)
{
	fprintf(stderr,
	        "Usage: %s [-s SOCKET] [-A ACL_DIR] [-u USER] [-c CLIENTS]\n"
	        "  -s SOCKET   the socket to listen on (default %s)\n"
	        "  -A ACL_DIR  the access-control files (default /usr/share/acl.d)\n"
	        "  -u USER     the account to run as (default ubus)\n"
	        "  -c CLIENTS  clients connected at once, 1 to 65536 (default %u); a\n"
	        "              connection beyond them is closed at once\n"
	        "A client is dropped, and the others carry on, past one of these limits:\n"
	        "  a frame announcing more than %u bytes of payload\n"
	        "  a frame not complete %d ms after its first byte\n"
	        "  frames still arriving from all clients holding more than %zu bytes\n"
	        "  more than %zu bytes waiting to be written to the client\n",
	        name, UBUS_DEFAULT_SOCKET, ubusd::default_client_limit, UBUS_MAX_MSGLEN, ubusd::frame_deadline_ms,
	        ubusd::total_intake_limit, ubusd::core::default_queue_limit);
	return 1;
}

bool parse_count(const char *text, unsigned int &out)
{
	char *end;
	unsigned long value = strtoul(text, &end, 10);
	if (*text < '0' || *text > '9' || *end != '\0' || value < 1 || value > 65536)
		return false;
	out = (unsigned int)value;
	return true;
}

int parse_options(int argc, char **argv, options &opt)
{
	int ch;
	while ((ch = getopt(argc, argv, "s:A:u:c:")) != -1) {
		switch (ch) {
		case 's':
			opt.socket = optarg;
			break;
		case 'A':
			opt.acl_dir = optarg;
			break;
		case 'u':
			opt.user = optarg;
			break;
		case 'c':
			if (!parse_count(optarg, opt.clients))
				return usage(argv[0]);
			break;
		default:
			return usage(argv[0]);
		}
	}
	return 0;
}

// The socket is made as root (it may need a directory under /var/run);
// from then on the daemon needs nothing root may do, so it runs as its own
// account. A restart starts as root again and replaces the old socket.
int drop_root(const char *user)
{
	if (getuid() != 0)
		return 0;
	passwd *pw = getpwnam(user);
	if (!pw) {
		daemon_log(LOG_ERR, "Failed to find the user %s", user);
		return 1;
	}
	if (setgroups(0, nullptr) < 0 || setgid(pw->pw_gid) < 0 || setuid(pw->pw_uid) < 0) {
		daemon_log(LOG_ERR, "Failed to switch to the user %s: %s", user, strerror(errno));
		return 1;
	}
	return 0;
}

void load_acl(ubusd::core &core, const char *dir)
{
	core.acl().clear();
	int files = core.acl().load_dir(dir);
	daemon_log(LOG_INFO, "Loaded %d access-control file(s) from %s", files, dir);
}

// SIGHUP re-reads the rules. The loop runs the reload between two events,
// never in the middle of a check. SIGINT and SIGTERM are the loop's own:
// they end uloop_run.
struct reload_watch {
	reload_watch(ubusd::core &c, const char *d) : core(c), dir(d) {}

	void on_hangup(int)
	{
		load_acl(core, dir);
	}

	ubusd::core &core;
	const char *dir;
	signal_watch<reload_watch> hangup{this, &reload_watch::on_hangup};
};

} // namespace

int main(int argc, char **argv)
{
	options opt;
	if (int rc = parse_options(argc, argv, opt); rc != 0)
		return rc;
	// Whoever starts the daemon sees why it could not start; once it
	// serves, it reports to syslog.
	daemon_log_setup log{"ubusd", LOG_PID, LOG_DAEMON, DAEMON_LOG_STDERR};
	daemon_log_open(log);

	uloop_handle_sigchld = false;
	if (uloop_init() < 0) {
		daemon_log(LOG_ERR, "Failed to start the event loop");
		return 1;
	}
	ubusd::core core;
	reload_watch reload(core, opt.acl_dir);
	if (int rc = reload.hangup.watch(SIGHUP); rc < 0) {
		daemon_log(LOG_ERR, "Failed to watch SIGHUP: %s", strerror(-rc));
		return 1;
	}
	ubusd::server server(core, opt.clients);
	if (int rc = server.listen(opt.socket); rc < 0) {
		daemon_log(LOG_ERR, "Failed to listen on %s: %s", opt.socket, strerror(-rc));
		return 1;
	}
	if (int rc = drop_root(opt.user); rc != 0)
		return rc;
	log.targets = DAEMON_LOG_SYSLOG;
	daemon_log_open(log);
	load_acl(core, opt.acl_dir);

	uloop_run();

	uloop_done();
	return 0;
}
