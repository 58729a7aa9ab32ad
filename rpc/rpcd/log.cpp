/*
 * Chooses the destination once, on the first message, and adds the newline that the standard error
 * branch needs.
 */
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

void rpc_log(int priority, const char *format, ...)
{
	static const bool to_stderr = isatty(STDOUT_FILENO);
	va_list ap;
	va_start(ap, format);
	if (to_stderr) {
		vfprintf(stderr, format, ap);
		fputc('\n', stderr);
	} else {
		vsyslog(priority, format, ap);
	}
	va_end(ap);
}
