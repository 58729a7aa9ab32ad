// The daemon's log: syslog priorities, written to standard error when that
// is a terminal-attached run (standard output is a terminal) and to syslog
// otherwise.
#pragma once

#include <syslog.h>

void rpc_log(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));
