/*
 * Turns a status code into a fixed English text, with a fallback for codes outside the table.
 */
#include "libubus.h"

namespace
{

// Indexed by the status code itself, so the order matters.
const char *const status_texts[] = {
        "Success",           "Invalid command",   "Invalid argument",  "Method not found",        "Not found",
        "No response",       "Permission denied", "Request timed out", "Operation not supported", "Unknown error",
        "Connection failed",
};

} // namespace

const char *ubus_strerror(int status)
{
	if (status < 0 || status >= (int)ARRAY_SIZE(status_texts))
		return "Unknown error";
	return status_texts[status];
}
