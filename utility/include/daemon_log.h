// A daemon's log, one style for every daemon: syslog priorities, one
// message per call, written to standard error (the text and a newline)
// and/or to syslog.
//
//   daemon_log_open({"ubusd", LOG_PID, LOG_DAEMON, DAEMON_LOG_SYSLOG});
//   daemon_log(LOG_INFO, "Loaded %d access-control file(s) from %s", n, dir);
//
// Without daemon_log_open the target is DAEMON_LOG_AUTO and syslog is not
// opened (its ident is then the program's name).
#pragma once

#include <syslog.h>

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

enum {
	DAEMON_LOG_STDERR = 1 << 0,
	DAEMON_LOG_SYSLOG = 1 << 1,
	// Standard error while standard output is a terminal (a developer's
	// run), syslog otherwise (a service); decided at the first message.
	DAEMON_LOG_AUTO = 1 << 2,
};

struct daemon_log_setup {
	const char *ident = nullptr; // none: syslog is not opened explicitly
	int syslog_options = 0;      // openlog's options (LOG_PID, ...)
	int facility = LOG_USER;
	int targets = DAEMON_LOG_AUTO;
};

void daemon_log_open(const daemon_log_setup &setup);
void daemon_log(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));

#pragma GCC visibility pop
