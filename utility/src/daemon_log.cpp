#include "daemon_log.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace
{

int targets = DAEMON_LOG_AUTO;

int resolved_targets()
{
	if (targets & DAEMON_LOG_AUTO)
		targets = isatty(STDOUT_FILENO) ? DAEMON_LOG_STDERR : DAEMON_LOG_SYSLOG;
	return targets;
}

} // namespace

void daemon_log_open(const daemon_log_setup &setup)
{
	targets = setup.targets;
	if (setup.ident)
		openlog(setup.ident, setup.syslog_options, setup.facility);
}

void daemon_log(int priority, const char *format, ...)
{
	int to = resolved_targets();
	va_list ap;
	if (to & DAEMON_LOG_STDERR) {
		va_start(ap, format);
		vfprintf(stderr, format, ap);
		va_end(ap);
		fputc('\n', stderr);
	}
	if (to & DAEMON_LOG_SYSLOG) {
		va_start(ap, format);
		vsyslog(priority, format, ap);
		va_end(ap);
	}
}
