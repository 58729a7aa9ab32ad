/*
 * Moves whole files between disk and byte vectors through POSIX calls; both directions retry
 * interrupted calls, continue after short transfers and return errno negated.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "unique_fd.h"

namespace file_io
{

namespace
{

unique_fd open_fd(const char *path, int flags, mode_t mode = 0)
{
	return unique_fd(open(path, flags | O_CLOEXEC, mode));
}

} // namespace

int read_file(const std::string &path, std::vector<uint8_t> &out)
{
	unique_fd fd = open_fd(path.c_str(), O_RDONLY);
	if (!fd)
		return -errno;
	// A failed open leaves out untouched; a later read error leaves the bytes read so far in it.
	out.clear();
	uint8_t chunk[65536];
	for (;;) {
		ssize_t n = read(fd.get(), chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -errno;
		if (n == 0)
			return 0;
		out.insert(out.end(), chunk, chunk + n);
	}
}

int write_file(const std::string &path, const std::vector<uint8_t> &data)
{
	// Sits in the target's own directory, since rename cannot cross file systems.
	std::string temporary = path + ".tmp";
	unique_fd fd = open_fd(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (!fd)
		return -errno;
	for (size_t done = 0; done < data.size();) {
		ssize_t n = write(fd.get(), data.data() + done, data.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			// Saved first because unlink may overwrite errno.
			int err = -errno;
			unlink(temporary.c_str());
			return err;
		}
		// After a short write of 4096 out of 10000 bytes, the next pass resumes at offset 4096
		// with 5904 left.
		done += static_cast<size_t>(n);
	}
	fd.reset();
	if (rename(temporary.c_str(), path.c_str()) < 0) {
		int err = -errno;
		unlink(temporary.c_str());
		return err;
	}
	return 0;
}

} // namespace file_io
