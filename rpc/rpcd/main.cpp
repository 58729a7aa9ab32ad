// rpcd: the RPC daemon. Publishes `session` and the objects of its
// plug-ins on the bus.
//
//   rpcd [-s SOCKET] [-t SECONDS]
//
// -t sets the execution time-out of programs run for plug-ins (1 to 600
// seconds, 120 by default). SIGHUP saves the sessions and re-executes the
// daemon, which restores them and loads every plug-in afresh; SIGUSR1
// saves them and exits; SIGTERM ends it without saving.
#include "exec.h"
#include "plugins.h"
#include "session_api.h"
#include "sessions_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <daemon_log.h>
#include <libubus.h>
#include <loop_watch.h>
#include <sys/stat.h>
#include <uloop.h>
#include <unistd.h>

namespace
{

const char *const run_dir = "/var/run/rpcd";
const char *const sessions_path = "/var/run/rpcd/sessions";

struct options {
	const char *socket = nullptr;
	int exec_timeout_ms = 120000;
};

int parse_options(int argc, char **argv, options &opt)
{
	int c;
	while ((c = getopt(argc, argv, "s:t:")) != -1) {
		switch (c) {
		case 's':
			opt.socket = optarg;
			break;
		case 't': {
			char *end;
			long seconds = strtol(optarg, &end, 10);
			if (*optarg == '\0' || *end != '\0' || seconds < 1 || seconds > 600) {
				fprintf(stderr, "Invalid execution timeout specified\n");
				return -1;
			}
			opt.exec_timeout_ms = (int)seconds * 1000;
			break;
		}
		default:
			return -1;
		}
	}
	return 0;
}

// SIGHUP and SIGUSR1 end the loop so that the saving and the re-execution
// run after it, outside any callback; SIGTERM ends it without saving.
struct signal_requests {
	signal_watch<signal_requests> hangup{this, &signal_requests::on_signal};
	signal_watch<signal_requests> save{this, &signal_requests::on_signal};
	signal_watch<signal_requests> terminate{this, &signal_requests::on_signal};
	int received = 0;

	int watch()
	{
		if (int rc = hangup.watch(SIGHUP); rc < 0)
			return rc;
		if (int rc = save.watch(SIGUSR1); rc < 0)
			return rc;
		return terminate.watch(SIGTERM);
	}
	void on_signal(int signo)
	{
		received = signo;
		uloop_end();
	}
};

void prepare_process()
{
	signal(SIGPIPE, SIG_IGN);
	umask(077);
	if (mkdir(run_dir, 0700) < 0 && errno != EEXIST)
		daemon_log(LOG_WARNING, "Unable to create %s: %s", run_dir, strerror(errno));
}

void restore_sessions()
{
	if (!getenv("RPC_HANGUP"))
		return;
	unsetenv("RPC_HANGUP");
	int n = rpc_sessions_restore(rpc_sessions(), sessions_path);
	if (n < 0)
		daemon_log(LOG_WARNING, "Unable to restore sessions from %s: %s", sessions_path, strerror(-n));
}

void save_sessions()
{
	if (int rc = rpc_sessions_write(rpc_sessions(), sessions_path); rc < 0)
		daemon_log(LOG_ERR, "Unable to write %s: %s", sessions_path, strerror(-rc));
}

// Executes the daemon again under the name it was started with, so that
// it keeps its process name for whoever finds it by that name; the running
// image is the fall-back when that name no longer leads to a program.
void restart(char **argv)
{
	execvp(argv[0], argv);
	execv("/proc/self/exe", argv);
}

} // namespace

int main(int argc, char **argv)
{
	options opt;
	if (parse_options(argc, argv, opt) != 0)
		return 1;
	rpc_exec_timeout = opt.exec_timeout_ms;
	prepare_process();

	if (int rc = uloop_init(); rc < 0) {
		daemon_log(LOG_ERR, "Failed to start the event loop: %s", strerror(-rc));
		return 1;
	}
	signal_requests signals;
	if (int rc = signals.watch(); rc < 0) {
		daemon_log(LOG_ERR, "Failed to set up signal handling: %s", strerror(-rc));
		return 1;
	}
	ubus_context *ctx = ubus_connect(opt.socket);
	if (!ctx) {
		fprintf(stderr, "Failed to connect to ubus\n");
		return 1;
	}
	ubus_add_uloop(ctx);
	if (rpc_session_api_init(ctx) != 0)
		daemon_log(LOG_ERR, "Unable to publish the session object");
	restore_sessions();
	rpc_plugin_api_init(ctx);

	uloop_run();

	int signo = signals.received;
	if (signo == SIGHUP || signo == SIGUSR1)
		save_sessions();
	ubus_free(ctx);
	uloop_done();
	if (signo == SIGHUP) {
		setenv("RPC_HANGUP", "1", 1);
		restart(argv);
		daemon_log(LOG_ERR, "Unable to restart: %s", strerror(errno));
		return 1;
	}
	return 0;
}
