#include "listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "client.h"
#include "daemon_log.h"
#include "loop_watch.h"
#include "server.h"
#include "unique_fd.h"

namespace
{

// How long accepting pauses when the process is out of descriptors.
constexpr int accept_pause_ms = 100;

// Connections the kernel queues before they are accepted.
constexpr int listen_backlog = 128;

struct listener {
	unique_fd sock;
	fd_watch<listener> accepting{this, &listener::on_accept};
	timer_watch<listener> resume{this, &listener::on_resume};
	server *srv = nullptr;

	void on_accept(unsigned int events);
	void on_resume();
};

// The loop keeps pointers to the ufd and resume members, so a listener sits behind a unique_ptr:
// its address stays put when the vector grows.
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

void listener::on_resume()
{
	if (int rc = accepting.add(sock.get(), ULOOP_READ); rc < 0)
		daemon_log(LOG_ERR, "Unable to accept connections: %s", strerror(-rc));
}

void listener::on_accept(unsigned int)
{
	for (;;) {
		sockaddr_storage peer{};
		socklen_t len = sizeof(peer);
		int fd = accept4(sock.get(), reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (fd >= 0) {
			if (server_admit(srv, peer))
				client_accept(srv, fd, peer);
			else
				refuse(fd);
			continue;
		}
		if (errno == EINTR || errno == ECONNABORTED)
			continue;
		// Out of descriptors the pending connection stays readable;
		// pause rather than spin on it until some are closed.
		if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
			accepting.remove();
			resume.set(accept_pause_ms);
		}
		return;
	}
}

int open_one(server *srv, const addrinfo *ai)
{
	unique_fd sock(socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
	if (!sock)
		return -errno;
	int fd = sock.get();
	int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	// Each family gets its own socket, so "every address" is both.
	if (ai->ai_family == AF_INET6)
		setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
	if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, listen_backlog) != 0)
		return -errno;
	auto l = std::make_unique<listener>();
	l->srv = srv;
	l->sock = std::move(sock);
	if (int rc = l->accepting.add(fd, ULOOP_READ); rc < 0)
		return rc;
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
		daemon_log(LOG_ERR, "Invalid listen address %s:%s: %s", spec.host.c_str(), spec.port.c_str(),
		           gai_strerror(rc));
		return -1;
	}
	int opened = 0, err = 0;
	for (addrinfo *ai = res; ai; ai = ai->ai_next) {
		if (int one = open_one(srv, ai); one == 0)
			opened++;
		else
			err = -one;
	}
	freeaddrinfo(res);
	// A host without IPv6 still serves the port on IPv4.
	if (!opened) {
		daemon_log(LOG_ERR, "Unable to listen on %s:%s: %s", spec.host.empty() ? "*" : spec.host.c_str(),
		           spec.port.c_str(), strerror(err));
		return -1;
	}
	return 0;
}

void listener_close_all()
{
	listeners.clear();
}
