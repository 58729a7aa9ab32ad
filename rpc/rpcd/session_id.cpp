/*
 * Draws session ids and checks the form of given ones; the null id passes that check too.
 */
#include "session_id.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

const char rpc_null_session_id[33] = "00000000000000000000000000000000";

int rpc_session_id_generate(std::string &id)
{
	unsigned char bytes[16];
	size_t got = 0;
	while (got < sizeof(bytes)) {
		// The kernel may deliver fewer bytes than asked for, so the loop continues behind those
		// already there.
		ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return -errno;
		}
		got += n;
	}
	static const char hex[] = "0123456789abcdef";
	id.clear();
	for (unsigned char b : bytes) {
		// High half first: byte 0xa7 becomes "a7".
		id += hex[b >> 4];
		id += hex[b & 15];
	}
	return 0;
}

bool rpc_session_id_valid(const char *id)
{
	if (strlen(id) != 32)
		return false;
	for (const char *p = id; *p; p++)
		if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
			return false;
	return true;
}
