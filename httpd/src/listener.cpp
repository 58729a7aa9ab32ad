#include "listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "client.h"
#include "server.h"
#include "uloop.h"

namespace
{

struct listener {
	uloop_fd ufd{};
	uloop_timeout resume{};
	server *srv = nullptr;
};

std::vector<std::unique_ptr<listener>> listeners;

constexpr std::string_view busy_answer = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n"
                                         "Content-Length: 0\r\n\r\n";

// A connection over the limits is told so in one write and closed; the
// new socket's buffer always has room for the short answer.
void refuse(int fd)
{
	ssize_t n = write(fd, busy_answer.data(), busy_answer.size());
	(void)n;
	shutdown(fd, SHUT_WR);
	close(fd);
}

void on_resume(uloop_timeout *t)
{
	listener *l = container_of(t, listener, resume);
	uloop_fd_add(&l->ufd, ULOOP_READ);
}

void on_accept(uloop_fd *u, unsigned int)
{
	listener *l = container_of(u, listener, ufd);
	for (;;) {
		sockaddr_storage peer{};
		socklen_t len = sizeof(peer);
		int fd = accept4(u->fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (fd >= 0) {
			if (server_admit(l->srv, peer))
				client_accept(l->srv, fd, peer);
			else
				refuse(fd);
			continue;
		}
		if (errno == EINTR || errno == ECONNABORTED)
			continue;
		// Out of descriptors the pending connection stays readable;
		// pause rather than spin on it until some are closed.
		if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
			uloop_fd_delete(u);
			uloop_timeout_set(&l->resume, 100);
		}
		return;
	}
}

int open_one(server *srv, const addrinfo *ai)
{
	int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
	if (fd < 0)
		return -1;
	int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	// Each family gets its own socket, so "every address" is both.
	if (ai->ai_family == AF_INET6)
		setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
	if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 128) != 0) {
		int err = errno;
		close(fd);
		errno = err;
		return -1;
	}
	auto l = std::make_unique<listener>();
	l->srv = srv;
	l->ufd.fd = fd;
	l->ufd.cb = on_accept;
	l->resume.cb = on_resume;
	uloop_fd_add(&l->ufd, ULOOP_READ);
	listeners.push_back(std::move(l));
	return 0;
}

} // namespace

int listener_open(server *srv, const listen_spec &spec)
{
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | (spec.host.empty() ? 0 : AI_NUMERICHOST);
	addrinfo *res = nullptr;
	int rc = getaddrinfo(spec.host.empty() ? nullptr : spec.host.c_str(), spec.port.c_str(), &hints, &res);
	if (rc != 0) {
		fprintf(stderr, "Invalid listen address %s:%s: %s\n", spec.host.c_str(), spec.port.c_str(),
		        gai_strerror(rc));
		return -1;
	}
	int opened = 0, err = 0;
	for (addrinfo *ai = res; ai; ai = ai->ai_next) {
		if (open_one(srv, ai) == 0)
			opened++;
		else
			err = errno;
	}
	freeaddrinfo(res);
	// A host without IPv6 still serves the port on IPv4.
	if (!opened) {
		fprintf(stderr, "Unable to listen on %s:%s: %s\n", spec.host.empty() ? "*" : spec.host.c_str(),
		        spec.port.c_str(), strerror(err));
		return -1;
	}
	return 0;
}

void listener_close_all()
{
	for (auto &l : listeners) {
		uloop_timeout_cancel(&l->resume);
		uloop_fd_delete(&l->ufd);
		close(l->ufd.fd);
	}
	listeners.clear();
}
