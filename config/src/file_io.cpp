/*
 * Reads a descriptor to its end and writes a buffer out completely, retrying calls that a signal
 * interrupts and reporting other failures as -errno.
 */
#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace uci_core;

int uci_core::read_whole(int fd, std::string &out)
{
	out.clear();
	struct stat st;
	// The size is only a hint for the reservation; the loop runs until pread returns 0, so a file
	// that grew is still read to its end.
	if (fstat(fd, &st) == 0 && st.st_size > 0)
		out.reserve(static_cast<size_t>(st.st_size));
	char buf[65536];
	off_t offset = 0;
	for (;;) {
		// pread leaves the descriptor's own offset alone, so the same descriptor can be read again
		// from the start.
		ssize_t n = pread(fd, buf, sizeof(buf), offset);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -errno;
		if (n == 0)
			return 0;
		out.append(buf, static_cast<size_t>(n));
		offset += n;
	}
}

int uci_core::write_whole(int fd, std::string_view data)
{
	while (!data.empty()) {
		ssize_t n = write(fd, data.data(), data.size());
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -errno;
		data.remove_prefix(static_cast<size_t>(n));
	}
	return 0;
}

std::string uci_core::errno_text(int negative_errno)
{
	return strerror(-negative_errno);
}
