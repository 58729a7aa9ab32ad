/*
 * Accepts local clients, moves bytes between their sockets and the core, and closes connections
 * that end or misbehave. A read event fills the connection's frame reader, passes whole frames to
 * the core, and then flush writes what the core queued, for the sender or for others. A connection
 * and its client are separate objects joined by one id, through which each is looked up. Dropping
 * removes both and frees the connection, so callers must not touch it afterwards.
 */
#include "connection.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace ubusd
{

namespace
{

// Creates each missing level in turn: for "/var/run/ubus/ubus.sock" the cuts fall at 4, 8 and 13,
// giving "/var", "/var/run" and "/var/run/ubus". Starting at 1 skips the leading slash, and a
// level that already exists is not an error.
int make_parent_dir(const char *path)
{
	std::string dir(path);
	size_t slash = dir.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return 0;
	dir.resize(slash);
	for (size_t i = 1; i <= dir.size(); i++) {
		if (i < dir.size() && dir[i] != '/')
			continue;
		std::string part = dir.substr(0, i);
		if (mkdir(part.c_str(), 0755) < 0 && errno != EEXIST)
			return -errno;
	}
	return 0;
}

peer_identity identify(int fd)
{
	peer_identity who;
	ucred cred{};
	socklen_t len = sizeof(cred);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0) {
		// Without credentials the peer gets no more than an unknown user.
		who.uid = (uid_t)-1;
		who.gid = (gid_t)-1;
		return who;
	}
	who.uid = cred.uid;
	who.gid = cred.gid;
	// Room for a group with a long member list.
	static char text[16384];
	passwd pw, *pwp = nullptr;
	// The name is copied at once because the group lookup below reuses the same buffer. A failed
	// lookup leaves the name empty, which matches no rule.
	if (getpwuid_r(cred.uid, &pw, text, sizeof(text), &pwp) == 0 && pwp)
		who.user = pwp->pw_name;
	group gr, *grp = nullptr;
	if (getgrgid_r(cred.gid, &gr, text, sizeof(text), &grp) == 0 && grp)
		who.group = grp->gr_name;
	return who;
}

} // namespace

server::~server()
{
	while (!conns_.empty())
		drop(conns_.begin()->second.get());
	uloop_timeout_cancel(&pause_.t);
	if (listen_.fd.registered)
		uloop_fd_delete(&listen_.fd);
	if (listen_.owner)
		close(listen_.fd.fd);
}

int server::listen(const char *path)
{
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	if (strlen(path) >= sizeof(addr.sun_path))
		return -ENAMETOOLONG;
	strcpy(addr.sun_path, path);
	if (int rc = make_parent_dir(path); rc < 0)
		return rc;

	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return -errno;
	// A socket file left by an earlier run would make bind fail. The result is ignored because
	// there may be nothing to remove.
	unlink(path);
	if (bind(fd, (sockaddr *)&addr, sizeof(addr)) < 0 || ::listen(fd, 128) < 0 || chmod(path, 0666) < 0) {
		int err = errno;
		close(fd);
		return -err;
	}
	listen_.fd.fd = fd;
	listen_.fd.cb = on_accept;
	listen_.owner = this;
	if (uloop_fd_add(&listen_.fd, ULOOP_READ) < 0)
		return -EIO;
	return 0;
}

void server::on_accept(uloop_fd *u, unsigned int)
{
	// The cast relies on the uloop_fd being the first member of fd_watch, so both share one
	// address.
	server *self = static_cast<server *>(reinterpret_cast<fd_watch *>(u)->owner);
	self->accept_all();
}

void server::accept_all()
{
	for (;;) {
		int fd = accept4(listen_.fd.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (fd < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EMFILE || errno == ENFILE) {
				syslog(LOG_WARNING, "Failed to accept a client: %s", strerror(errno));
				uloop_fd_delete(&listen_.fd);
				pause_.owner = this;
				pause_.t.cb = on_pause_end;
				uloop_timeout_set(&pause_.t, 200);
			}
			break;
		}
		auto conn = std::make_unique<connection>();
		conn->owner = this;
		conn->watch.fd.fd = fd;
		conn->watch.fd.cb = on_client;
		conn->watch.owner = conn.get();
		bus_client *c = core_.add_client(identify(fd));
		conn->id = c->id;
		if (uloop_fd_add(&conn->watch.fd, ULOOP_READ) < 0) {
			core_.remove_client(c);
			close(fd);
			continue;
		}
		// flush finds connections through this map, so the entry must be in place before the flush
		// below can send the HELLO that add_client queued.
		conns_[conn->id] = std::move(conn);
	}
	flush();
}

void server::on_pause_end(uloop_timeout *t)
{
	server *self = reinterpret_cast<pause_timer *>(t)->owner;
	uloop_fd_add(&self->listen_.fd, ULOOP_READ);
}

void server::on_client(uloop_fd *u, unsigned int events)
{
	connection *conn = static_cast<connection *>(reinterpret_cast<fd_watch *>(u)->owner);
	server *self = conn->owner;
	if (events & ULOOP_WRITE) {
		if (!self->write_to(conn)) {
			self->drop(conn);
			self->flush();
			return;
		}
	}
	// Errors and end of stream also go through read_from, where the result of read decides whether
	// the connection is dropped.
	if ((events & ULOOP_READ) || u->error || u->eof)
		self->read_from(conn);
}

void server::read_from(connection *conn)
{
	size_t room;
	uint8_t *at = conn->reader.space(room);
	ssize_t n = read(conn->fd(), at, room);
	if (n < 0 && (errno == EINTR || errno == EAGAIN))
		return;
	bool alive = n > 0;
	if (alive) {
		conn->reader.commit((size_t)n);
		bus_client *c = core_.find_client(conn->id);
		ubus_wire::frame f;
		for (;;) {
			auto r = conn->reader.next(f);
			if (r == ubus_wire::frame_reader::result::need_more)
				break;
			if (r == ubus_wire::frame_reader::result::bad) {
				syslog(LOG_NOTICE, "Dropping client %08x: malformed frame", conn->id);
				alive = false;
				break;
			}
			core_.receive(c, f);
		}
		conn->reader.trim();
	}
	if (!alive)
		drop(conn);
	flush();
}

bool server::write_to(connection *conn)
{
	bus_client *c = core_.find_client(conn->id);
	if (!c || c->overflowed)
		return false;
	int drained = ubus_wire::write_queued(conn->fd(), c->out, c->sent);
	if (drained < 0)
		return false;
	if (drained) {
		// Write events are requested only while output is left over; an idle socket is nearly
		// always writable and would keep waking the loop.
		if (conn->watch.fd.flags & ULOOP_WRITE)
			uloop_fd_add(&conn->watch.fd, ULOOP_READ);
	} else if (!(conn->watch.fd.flags & ULOOP_WRITE)) {
		uloop_fd_add(&conn->watch.fd, ULOOP_READ | ULOOP_WRITE);
	}
	return true;
}

// Dropping one client can queue answers for others ("No response" to its
// callers), so this runs until nothing is left to write.
void server::flush()
{
	for (;;) {
		std::vector<uint32_t> dirty = core_.take_dirty();
		if (dirty.empty())
			return;
		for (uint32_t id : dirty) {
			// The batch may name a client that was dropped earlier in this loop, or whose
			// registration with the event loop failed, so a missing connection is normal.
			connection *conn = find(id);
			if (!conn)
				continue;
			bus_client *c = core_.find_client(id);
			if (c && c->overflowed)
				syslog(LOG_NOTICE, "Dropping client %08x: it does not read its messages", id);
			if (!write_to(conn))
				drop(conn);
		}
	}
}

connection *server::find(uint32_t id)
{
	auto it = conns_.find(id);
	return it == conns_.end() ? nullptr : it->second.get();
}

void server::drop(connection *conn)
{
	// Copied first because it is needed to the end, and the final erase destroys conn.
	uint32_t id = conn->id;
	uloop_fd_delete(&conn->watch.fd);
	close(conn->fd());
	if (bus_client *c = core_.find_client(id))
		core_.remove_client(c);
	conns_.erase(id);
}

} // namespace ubusd
