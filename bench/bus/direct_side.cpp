/*
 * Measures what the sockets and process switches cost without a bus: each set-up forks its own
 * helpers over socket pairs and returns a trip that writes a fixed number of bytes and reads the
 * same number back. The helpers need no signal to stop. When the caller exits, its end closes, the
 * next process reads end-of-file and exits in turn.
 */
#include "direct_side.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace bench
{

namespace
{

// A stream socket may deliver a message in pieces, say 68 bytes as 40 and then 28, so reading goes
// on until len is used up. End-of-file and errors both give false.
bool read_exactly(int fd, char *buf, size_t len)
{
	while (len > 0) {
		ssize_t n = read(fd, buf, len);
		if (n <= 0)
			return false;
		buf += n;
		len -= (size_t)n;
	}
	return true;
}

} // namespace

caller_setup direct_caller(size_t bytes)
{
	return [bytes]() -> round_trip {
		int sv[2];
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0)
			return nullptr;
		pid_t partner = fork_fn([&]() {
			close(sv[0]);
			std::string buf(bytes, '\0');
			while (read_exactly(sv[1], buf.data(), bytes))
				if (write(sv[1], buf.data(), bytes) != (ssize_t)bytes)
					break;
			return 0;
		});
		close(sv[1]);
		if (partner < 0)
			return nullptr;
		int fd = sv[0];
		// Copies of the returned function share this one buffer, which each reply refills.
		auto buf = std::make_shared<std::string>(bytes, 'p');
		return [fd, buf, bytes]() {
			return write(fd, buf->data(), bytes) == (ssize_t)bytes && read_exactly(fd, buf->data(), bytes);
		};
	};
}

} // namespace bench

namespace bench
{

namespace
{

// Forwards whatever one read brings, whole message or not; the two ends put the pieces together
// with read_exactly. Bytes beyond the buffer are reported again by the next epoll_wait.
[[noreturn]] void relay(int a, int b)
{
	int ep = epoll_create1(0);
	for (int fd : {a, b}) {
		epoll_event e{};
		e.events = EPOLLIN;
		e.data.fd = fd;
		epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
	}
	char buf[4096];
	for (;;) {
		epoll_event ev[10];
		int n = epoll_wait(ep, ev, 10, -1);
		for (int i = 0; i < n; i++) {
			int from = ev[i].data.fd;
			ssize_t r = read(from, buf, sizeof(buf));
			if (r <= 0 || write(from == a ? b : a, buf, (size_t)r) != r)
				_exit(0);
		}
	}
}

[[noreturn]] void echo(int fd, size_t bytes)
{
	std::string buf(bytes, '\0');
	while (read_exactly(fd, buf.data(), bytes))
		if (write(fd, buf.data(), bytes) != (ssize_t)bytes)
			break;
	_exit(0);
}

} // namespace

caller_setup relay_caller(size_t bytes)
{
	return [bytes]() -> round_trip {
		int caller[2], server[2];
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, caller) < 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, server) < 0)
			return nullptr;
		if (fork() == 0) {
			close(caller[0]);
			close(server[1]);
			relay(caller[1], server[0]);
		}
		if (fork() == 0) {
			close(caller[0]);
			close(caller[1]);
			close(server[0]);
			echo(server[1], bytes);
		}
		close(caller[1]);
		close(server[0]);
		close(server[1]);
		int fd = caller[0];
		auto buf = std::make_shared<std::string>(bytes, 'p');
		return [fd, buf, bytes]() {
			return write(fd, buf->data(), bytes) == (ssize_t)bytes && read_exactly(fd, buf->data(), bytes);
		};
	};
}

} // namespace bench
