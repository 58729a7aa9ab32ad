#include "connection.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "client_limits.h"
#include "daemon_log.h"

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

int bind_address(const char *path, sockaddr_un &addr)
{
	addr = {};
	addr.sun_family = AF_UNIX;
	if (strlen(path) >= sizeof(addr.sun_path))
		return -ENAMETOOLONG;
	strcpy(addr.sun_path, path);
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

void connection::on_events(unsigned int events)
{
	owner->serve(this, events);
}

void connection::on_frame_deadline()
{
	owner->expire(this);
}

server::~server()
{
	while (!conns_.empty())
		drop(conns_.begin()->second.get());
}

int server::listen(const char *path)
{
	if (int rc = make_parent_dir(path); rc < 0)
		return rc;
	std::string temp = std::string(path) + "." + std::to_string(getpid());
	sockaddr_un addr;
	if (int rc = bind_address(temp.c_str(), addr); rc < 0)
		return rc;

	unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
	if (!fd)
		return -errno;
	unlink(temp.c_str());
	if (bind(fd.get(), (sockaddr *)&addr, sizeof(addr)) < 0 || ::listen(fd.get(), 128) < 0 ||
	    chmod(temp.c_str(), 0666) < 0 || rename(temp.c_str(), path) < 0) {
		int err = errno;
		unlink(temp.c_str());
		return -err;
	}
	listen_fd_ = std::move(fd);
	if (listen_.add(listen_fd_.get(), ULOOP_READ) < 0)
		return -EIO;
	return 0;
}

void server::on_accept(unsigned int)
{
	accept_all();
}

void server::accept_all()
{
	for (;;) {
		int fd = accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (fd < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EMFILE || errno == ENFILE) {
				daemon_log(LOG_WARNING, "Failed to accept a client: %s", strerror(errno));
				listen_.remove();
				pause_.set(200);
			}
			break;
		}
		admit(unique_fd(fd));
	}
	flush();
}

// Takes the accepted socket on as a client, unless the limit is reached;
// a socket not taken is closed.
bool server::admit(unique_fd fd)
{
	if (conns_.size() >= client_limit_) {
		if (!refusing_)
			daemon_log(LOG_WARNING, "Refusing new clients: %u are connected", client_limit_);
		refusing_ = true;
		return false;
	}
	auto conn = std::make_unique<connection>(this, std::move(fd));
	bus_client *c = core_.add_client(identify(conn->sock.get()));
	conn->id = c->id;
	if (conn->watch.add(conn->sock.get(), ULOOP_READ) < 0) {
		core_.remove_client(c);
		return false;
	}
	conns_[conn->id] = std::move(conn);
	return true;
}

void server::on_pause_end()
{
	listen_.add(listen_fd_.get(), ULOOP_READ);
}

void server::serve(connection *conn, unsigned int events)
{
	if (events & ULOOP_WRITE) {
		if (!write_to(conn)) {
			drop(conn);
			flush();
			return;
		}
	}
	if ((events & ULOOP_READ) || conn->watch.error() || conn->watch.eof())
		read_from(conn);
}

void server::read_from(connection *conn)
{
	size_t room;
	uint8_t *at = conn->reader.space(room);
	// Never further ahead than one frame of the largest size.
	size_t ahead = client_intake_limit - conn->reader.buffered();
	ssize_t n = read(conn->sock.get(), at, room < ahead ? room : ahead);
	if (n < 0 && (errno == EINTR || errno == EAGAIN))
		return;
	bool alive = n > 0;
	if (alive) {
		conn->reader.commit((size_t)n);
		bus_client *c = core_.find_client(conn->id);
		ubus_wire::frame f;
		bool frame_done = false;
		for (;;) {
			auto r = conn->reader.next(f);
			if (r == ubus_wire::frame_reader::result::need_more)
				break;
			if (r == ubus_wire::frame_reader::result::bad) {
				daemon_log(LOG_NOTICE, "Dropping client %08x: malformed frame", conn->id);
				alive = false;
				break;
			}
			core_.receive(c, f);
			frame_done = true;
		}
		conn->reader.trim();
		alive = alive && account(conn, frame_done);
	}
	if (!alive)
		drop(conn);
	flush();
}

// Counts what the client's unfinished frame holds in the total and times
// that frame from its first byte. False when the client must go.
bool server::account(connection *conn, bool frame_done)
{
	size_t held = conn->reader.buffered();
	total_held_ = total_held_ - conn->held + held;
	conn->held = held;
	if (total_held_ > total_intake_limit) {
		daemon_log(LOG_NOTICE, "Dropping client %08x: frames still arriving hold more than %zu bytes", conn->id,
		           total_intake_limit);
		return false;
	}
	if (!held)
		conn->deadline.cancel();
	else if (frame_done || !conn->deadline.pending())
		conn->deadline.set(frame_deadline_ms);
	return true;
}

void server::expire(connection *conn)
{
	daemon_log(LOG_NOTICE, "Dropping client %08x: frame not complete within %d ms", conn->id, frame_deadline_ms);
	drop(conn);
	flush();
}

bool server::write_to(connection *conn)
{
	bus_client *c = core_.find_client(conn->id);
	if (!c || c->overflowed)
		return false;
	int drained = ubus_wire::write_queued(conn->sock.get(), c->out, c->sent);
	if (drained < 0)
		return false;
	// Write events only while bytes wait: a socket with room is writable
	// all the time.
	if (conn->writing == (drained != 0))
		watch_writes(conn, !drained);
	return true;
}

void server::watch_writes(connection *conn, bool on)
{
	if (conn->watch.update(ULOOP_READ | (on ? ULOOP_WRITE : 0)) == 0)
		conn->writing = on;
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
			connection *conn = find(id);
			if (!conn)
				continue;
			bus_client *c = core_.find_client(id);
			if (c && c->overflowed)
				daemon_log(LOG_NOTICE, "Dropping client %08x: it does not read its messages", id);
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

// The connection goes with its entry: its watches leave the loop, then
// its socket closes.
void server::drop(connection *conn)
{
	uint32_t id = conn->id;
	total_held_ -= conn->held;
	if (bus_client *c = core_.find_client(id))
		core_.remove_client(c);
	conns_.erase(id);
	if (conns_.size() < client_limit_)
		refusing_ = false;
}

} // namespace ubusd
