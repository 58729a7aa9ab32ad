#include "static_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>

#include "client.h"
#include "file_cache.h"
#include "loop_watch.h"
#include "mime_types.h"
#include "router.h"
#include "unique_fd.h"

namespace
{

// Files up to this size are read into the answer's one write, and kept.
constexpr size_t inline_limit = file_cache_file_limit;
// Bytes handed to the kernel in one turn of the loop before other clients
// get theirs.
constexpr size_t turn_budget = 1024 * 1024;
// What goes through the stream when the socket is full: the stream then
// watches the socket and reports when it has drained.
constexpr size_t wake_chunk = 4096;

struct static_file : responder {
	client *c;
	unique_fd fd;
	off_t offset = 0;
	unsigned long long left;
	timer_watch<static_file> next_turn{this, &static_file::pump};

	static_file(client *owner, int file, unsigned long long size) : c(owner), fd(file), left(size) {}

	// The length is promised already; a file that shrank or fails can
	// only end the connection.
	bool copy_chunk(size_t want)
	{
		char buf[inline_limit];
		if (want > sizeof(buf))
			want = sizeof(buf);
		ssize_t n;
		do
			n = pread(fd.get(), buf, want, offset);
		while (n < 0 && errno == EINTR);
		if (n <= 0) {
			client_abort(c);
			return false;
		}
		client_write_body(c, buf, static_cast<size_t>(n));
		offset += n;
		left -= static_cast<unsigned long long>(n);
		return true;
	}

	void pump()
	{
		client_flush(c);
		size_t budget = turn_budget;
		while (left > 0 && client_pending(c) == 0) {
			if (budget == 0) {
				next_turn.set(0);
				return;
			}
			size_t want = left < budget ? static_cast<size_t>(left) : budget;
			ssize_t n = sendfile(c->sock.get(), fd.get(), &offset, want);
			if (n > 0) {
				left -= static_cast<unsigned long long>(n);
				budget -= static_cast<size_t>(n);
				continue;
			}
			if (n < 0 && errno == EINTR)
				continue;
			if (n < 0 && errno == EAGAIN) {
				// The socket is full: a chunk queued in the stream
				// has on_drain resume once it has room (unless it
				// had room again already).
				if (!copy_chunk(left < wake_chunk ? static_cast<size_t>(left) : wake_chunk))
					return;
				continue;
			}
			return client_abort(c);
		}
		if (left == 0)
			return client_end_response(c);
		if (client_pending(c) > 0)
			client_await_drain(c);
	}

	void on_drain() override
	{
		pump();
	}
};

// A small file, held already or read whole from fd (and then kept),
// leaves with its head.
void send_small(client *c, const route &r, const std::string *held, int fd)
{
	std::string content;
	if (!held) {
		content.resize(static_cast<size_t>(r.st.st_size));
		size_t got = 0;
		while (got < content.size()) {
			ssize_t n = pread(fd, content.data() + got, content.size() - got, static_cast<off_t>(got));
			if (n < 0 && errno == EINTR)
				continue;
			// The length is promised already.
			if (n <= 0)
				return client_abort(c);
			got += static_cast<size_t>(n);
		}
		file_cache_store(r.fs_path, r.st, content);
		held = &content;
	}
	client_write_body(c, held->data(), held->size());
	client_end_response(c);
}

} // namespace

void static_file_start(client *c, const route &r)
{
	auto size = static_cast<unsigned long long>(r.st.st_size);
	header_list headers = {{"Content-Type", mime_type_of(r.fs_path)}};
	const std::string *held = size <= inline_limit ? file_cache_find(r.fs_path, r.st) : nullptr;
	if (held) {
		client_start_response(c, 200, "", headers, static_cast<long long>(size));
		return send_small(c, r, held, -1);
	}
	// The route has just seen a regular file of this size; should it be
	// replaced in between, the read falls short and the connection ends.
	int fd = open(r.fs_path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return client_send_error(c, errno == ENOENT ? 404 : 403);
	unique_fd file_fd(fd);
	client_start_response(c, 200, "", headers, static_cast<long long>(size));
	if (c->framing.head_only)
		return client_end_response(c);
	if (size <= inline_limit)
		return send_small(c, r, nullptr, fd);
	auto file = std::make_unique<static_file>(c, file_fd.release(), size);
	static_file *f = file.get();
	c->resp = std::move(file);
	f->pump();
}
