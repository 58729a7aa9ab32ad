/*
 * Sends a regular file as a response without holding it whole in memory. static_file_start opens
 * and checks the file, starts the response and hands a static_file to the connection; pump then
 * copies chunks until enough output is pending, and on_drain resumes it until left reaches 0.
 */
#include "static_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "client.h"
#include "mime_types.h"
#include "router.h"
#include "unique_fd.h"

namespace
{

constexpr size_t chunk_size = 16384;

struct static_file : responder {
	client *c;
	unique_fd fd;
	unsigned long long left;

	static_file(client *owner, int file, unsigned long long size) : c(owner), fd(file), left(size) {}

	void pump()
	{
		char buf[chunk_size];
		// For 40000 bytes, full reads take 16384, 16384 and 7232; an empty file skips the loop and
		// ends the response at once.
		while (left > 0 && client_pending(c) < client_write_high_mark) {
			size_t want = left < chunk_size ? static_cast<size_t>(left) : chunk_size;
			ssize_t n = read(fd.get(), buf, want);
			if (n < 0 && errno == EINTR)
				continue;
			// The length is promised already; a file that shrank or
			// fails can only end the connection.
			if (n <= 0)
				return client_abort(c);
			client_write_body(c, buf, static_cast<size_t>(n));
			left -= static_cast<unsigned long long>(n);
		}
		if (left == 0)
			client_end_response(c);
	}

	void on_drain() override
	{
		pump();
	}
};

} // namespace

void static_file_start(client *c, const route &r)
{
	int fd = open(r.fs_path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return client_send_error(c, errno == ENOENT ? 404 : 403);
	struct stat st;
	// Checked on the open descriptor, so type and size belong to the file that will be read, even
	// if the path has changed since routing.
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return client_send_error(c, 403);
	}
	auto file = std::make_unique<static_file>(c, fd, static_cast<unsigned long long>(st.st_size));
	client_start_response(c, 200, "", {{"Content-Type", mime_type_of(r.fs_path)}},
	                      static_cast<long long>(st.st_size));
	if (c->head_only)
		return client_end_response(c);
	static_file *f = file.get();
	// The connection must own the object before pump runs, since pump may end the response, after
	// which it can be destroyed.
	c->resp = std::move(file);
	f->pump();
}
