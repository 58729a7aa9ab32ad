// bus-test-peer: the other end for the bus's system tests.
//
//   bus-test-peer [-s SOCKET] serve NAME
//       publishes NAME with the methods below and runs until killed
//   bus-test-peer [-s SOCKET] send BYTES OBJECT METHOD
//       calls METHOD with a string argument of BYTES bytes, prints the status
//   bus-test-peer [-s SOCKET] raw BYTES
//       writes a bare frame header claiming BYTES of payload and nothing
//       more, prints whether the daemon closed the connection within 30 s
//   bus-test-peer as USER COMMAND...
//       runs COMMAND as USER (the staged BusyBox has no su)
//   bus-test-peer [-s SOCKET] flood COUNT
//       sends COUNT pings without reading an answer, then prints "dropped"
//       when the daemon closed the connection before answering them all
//   bus-test-peer [-s SOCKET] halfsend COUNT BYTES
//       opens COUNT connections, sends on each a frame header announcing
//       the largest payload and BYTES of it, prints "holding: N sent, M cut
//       off" and keeps the connections until killed
//   bus-test-peer [-s SOCKET] crowd COUNT OBJECT
//       connects once through the library, then opens COUNT more bare
//       connections; prints one letter a connection in order (g: greeted,
//       r: refused) and the status of a call of OBJECT echo made on the
//       first connection, then keeps them all until killed
//   bus-test-peer [-s SOCKET] trickle SECONDS
//       sends pings for SECONDS, ten writes a second, each write ending in
//       the middle of a ping; prints "answered" when every ping got its
//       answer, "dropped" when the daemon closed the connection
//
// Methods of the served object:
//   echo {text, number, flag}   replies with its arguments
//   defer {replies, delay, status}
//                                answers later: `replies` data replies
//                                {"n": i}, then the status
//   big {size}                   one reply holding a string of `size` bytes;
//                                the final status is that of ubus_send_reply
//   hang {}                      never answers
//   whoami {}                    replies {"user", "group"} from the request
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <list>
#include <string>
#include <vector>

#include "libubus.h"
#include "loop_watch.h"
#include "message_buf.h"

namespace
{

enum { ECHO_TEXT, ECHO_NUMBER, ECHO_FLAG, __ECHO_MAX };
const blobmsg_policy echo_policy[] = {
        {"text", BLOBMSG_TYPE_STRING},
        {"number", BLOBMSG_TYPE_INT32},
        {"flag", BLOBMSG_TYPE_BOOL},
};

enum { DEFER_REPLIES, DEFER_DELAY, DEFER_STATUS, __DEFER_MAX };
const blobmsg_policy defer_policy[] = {
        {"replies", BLOBMSG_TYPE_INT32},
        {"delay", BLOBMSG_TYPE_INT32},
        {"status", BLOBMSG_TYPE_INT32},
};

const blobmsg_policy big_policy[] = {{"size", BLOBMSG_TYPE_INT32}};

int echo(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	message_buf reply(0);
	blob_attr *pos;
	size_t rem;
	blobmsg_for_each_attr(pos, msg, rem) blobmsg_add_blob(reply.get(), pos);
	ubus_send_reply(ctx, req, reply.head());
	return UBUS_STATUS_OK;
}

struct deferred_job {
	void finish();

	timer_watch<deferred_job> timer{this, &deferred_job::finish};
	ubus_context *ctx = nullptr;
	ubus_request_data req{};
	int replies = 0;
	int status = 0;
};
std::list<deferred_job> jobs;

void deferred_job::finish()
{
	message_buf reply(0);
	for (int i = 1; i <= replies; i++) {
		reply.reset(0);
		blobmsg_add_u32(reply.get(), "n", (uint32_t)i);
		ubus_send_reply(ctx, &req, reply.head());
	}
	ubus_complete_deferred_request(ctx, &req, status);
	jobs.remove_if([this](const deferred_job &j) { return &j == this; }); // last: it ends this job
}

int defer(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	blob_attr *tb[__DEFER_MAX];
	blobmsg_parse(defer_policy, __DEFER_MAX, tb, blob_data(msg), (unsigned int)blob_len(msg));
	jobs.emplace_back();
	deferred_job &job = jobs.back();
	job.ctx = ctx;
	job.replies = tb[DEFER_REPLIES] ? (int)blobmsg_get_u32(tb[DEFER_REPLIES]) : 0;
	job.status = tb[DEFER_STATUS] ? (int)blobmsg_get_u32(tb[DEFER_STATUS]) : 0;
	ubus_defer_request(ctx, req, &job.req);
	job.timer.set(tb[DEFER_DELAY] ? (int)blobmsg_get_u32(tb[DEFER_DELAY]) : 0);
	return UBUS_STATUS_UNKNOWN_ERROR; // not sent: the request is deferred
}

int big(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	blob_attr *tb[1];
	blobmsg_parse(big_policy, 1, tb, blob_data(msg), (unsigned int)blob_len(msg));
	if (!tb[0])
		return UBUS_STATUS_INVALID_ARGUMENT;
	std::string text(blobmsg_get_u32(tb[0]), 'x');
	message_buf reply(0);
	blobmsg_add_string(reply.get(), "data", text.c_str());
	return ubus_send_reply(ctx, req, reply.head());
}

ubus_request_data hung;

int hang(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	ubus_defer_request(ctx, req, &hung);
	printf("hanging\n"); // tests wait for this before they pull the plug
	fflush(stdout);
	return 0;
}

int whoami(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	message_buf reply(0);
	blobmsg_add_string(reply.get(), "user", req->acl_user);
	blobmsg_add_string(reply.get(), "group", req->acl_group);
	ubus_send_reply(ctx, req, reply.head());
	return 0;
}

const ubus_method methods[] = {
        UBUS_METHOD("echo", echo, echo_policy),
        UBUS_METHOD_MASK("defer", defer, defer_policy, (1 << DEFER_REPLIES) | (1 << DEFER_STATUS)),
        UBUS_METHOD("big", big, big_policy),
        UBUS_METHOD_NOARG("hang", hang),
        UBUS_METHOD_NOARG("whoami", whoami),
};
ubus_object_type type = UBUS_OBJECT_TYPE("bus-test", methods);
ubus_object object = {{}, nullptr, 0, nullptr, &type, nullptr, false, methods, (int)ARRAY_SIZE(methods)};

int serve(const char *socket, const char *name)
{
	if (uloop_init() < 0) {
		fprintf(stderr, "Failed to start the event loop\n");
		return 1;
	}
	ubus_context *ctx = ubus_connect(socket);
	if (!ctx) {
		fprintf(stderr, "Failed to connect to the bus\n");
		return 1;
	}
	ubus_add_uloop(ctx);
	object.name = name;
	if (int rc = ubus_add_object(ctx, &object); rc != 0) {
		fprintf(stderr, "Failed to publish %s: %s\n", name, ubus_strerror(rc));
		return rc;
	}
	printf("ready\n");
	fflush(stdout);
	uloop_run();
	ubus_free(ctx);
	uloop_done();
	return 0;
}

int send_big(const char *socket, size_t bytes, const char *obj, const char *method)
{
	ubus_context *ctx = ubus_connect(socket);
	if (!ctx)
		return 1;
	uint32_t id;
	int status = ubus_lookup_id(ctx, obj, &id);
	if (status == 0) {
		message_buf args;
		blobmsg_add_string(args.get(), "text", std::string(bytes, 'y').c_str());
		status = ubus_invoke(ctx, id, method, args.head(), nullptr, nullptr, 10000);
	}
	printf("%d\n", status);
	ubus_free(ctx);
	return 0;
}

int raw_connect(const char *socket)
{
	int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socket ? socket : UBUS_DEFAULT_SOCKET);
	if (fd < 0 || connect(fd, (sockaddr *)&addr, sizeof(addr)) < 0)
		return -1;
	return fd;
}

// A complete PING frame: header and an empty attribute table.
const uint8_t ping[12] = {0, UBUS_MSG_PING, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4};

// What the daemon sends for `pings` pings: a 12-byte greeting, then a
// 20-byte STATUS frame for each.
long answers_bytes(long pings)
{
	return 12 + 20 * pings;
}

// Reads until `want` bytes have come, the daemon hangs up, or nothing
// comes for `idle_ms`; returns the bytes read.
long read_answers(int fd, long want, int idle_ms)
{
	long got = 0;
	char sink[65536];
	while (got < want) {
		pollfd pfd{fd, POLLIN, 0};
		if (poll(&pfd, 1, idle_ms) <= 0)
			break;
		ssize_t n = read(fd, sink, sizeof(sink));
		if (n <= 0)
			break;
		got += n;
	}
	return got;
}

int flood(const char *socket, long count)
{
	int fd = raw_connect(socket);
	if (fd < 0)
		return 1;
	std::string burst;
	for (int i = 0; i < 1024; i++)
		burst.append(reinterpret_cast<const char *>(ping), sizeof(ping));
	for (long sent = 0; sent < count; sent += 1024) {
		if (write(fd, burst.data(), burst.size()) <= 0)
			break; // the daemon has hung up already
	}
	long want = answers_bytes(count);
	printf("%s\n", read_answers(fd, want, 5000) < want ? "dropped" : "answered");
	return 0;
}

int trickle(const char *socket, int seconds)
{
	int fd = raw_connect(socket);
	if (fd < 0)
		return 1;
	const size_t half = sizeof(ping) / 2;
	if (write(fd, ping, half) != (ssize_t)half)
		return 1;
	// Each write ends one ping and starts the next.
	int pings = seconds * 10;
	std::string step(reinterpret_cast<const char *>(ping) + half, sizeof(ping) - half);
	step.append(reinterpret_cast<const char *>(ping), half);
	for (int i = 1; i < pings; i++) {
		if (write(fd, step.data(), step.size()) != (ssize_t)step.size())
			break;
		usleep(100000);
	}
	// A daemon that has hung up already shows in the reading below.
	ssize_t last = write(fd, ping + half, sizeof(ping) - half);
	(void)last;
	long want = answers_bytes(pings);
	printf("%s\n", read_answers(fd, want, 10000) == want ? "answered" : "dropped");
	return 0;
}

// Talks to the daemon without the library: a frame header, and none of
// the payload it promises.
int send_raw(const char *socket, uint32_t bytes)
{
	int fd = raw_connect(socket);
	if (fd < 0)
		return 1;
	uint8_t frame[12] = {0, UBUS_MSG_PING, 0, 1, 0, 0, 0, 0};
	blob_be32_store(frame + 8, (bytes + 4) & BLOB_ATTR_LEN_MASK);
	if (write(fd, frame, sizeof(frame)) != (ssize_t)sizeof(frame))
		return 1;
	// Drain the greeting, then wait for the end of the connection.
	char sink[4096];
	for (;;) {
		pollfd pfd{fd, POLLIN, 0};
		if (poll(&pfd, 1, 30000) <= 0) {
			printf("open\n");
			return 0;
		}
		if (read(fd, sink, sizeof(sink)) <= 0) {
			printf("closed\n");
			return 0;
		}
	}
}

// Nobody ever answers the caller of these; they only have to hold on.
[[noreturn]] void hold()
{
	for (;;)
		pause();
}

int half_send(const char *socket, int count, size_t bytes)
{
	std::vector<int> fds;
	for (int i = 0; i < count; i++) {
		int fd = raw_connect(socket);
		if (fd < 0)
			break;
		// A daemon that neither reads nor hangs up must not hang the test.
		timeval limit{10, 0};
		setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
		fds.push_back(fd);
	}
	uint8_t header[12] = {0, UBUS_MSG_PING, 0, 1, 0, 0, 0, 0};
	blob_be32_store(header + 8, UBUS_MAX_MSGLEN + 4);
	std::string frame(reinterpret_cast<const char *>(header), sizeof(header));
	frame.append(bytes, '\0');
	int sent = 0, cut = 0;
	for (int fd : fds) {
		size_t done = 0;
		while (done < frame.size()) {
			ssize_t n = write(fd, frame.data() + done, frame.size() - done);
			if (n <= 0)
				break;
			done += (size_t)n;
		}
		(done == frame.size() ? sent : cut)++;
	}
	printf("holding: %d sent, %d cut off\n", sent, cut);
	fflush(stdout);
	hold();
}

// 'g' when the daemon greeted the connection, 'r' when it closed it.
char greeting(int fd)
{
	uint8_t hello[12];
	pollfd pfd{fd, POLLIN, 0};
	if (poll(&pfd, 1, 10000) <= 0)
		return '?';
	return read(fd, hello, sizeof(hello)) > 0 && hello[1] == UBUS_MSG_HELLO ? 'g' : 'r';
}

int crowd(const char *socket, int count, const char *object)
{
	ubus_context *ctx = ubus_connect(socket);
	if (!ctx)
		return 1;
	std::string seen;
	std::vector<int> fds;
	for (int i = 0; i < count; i++) {
		int fd = raw_connect(socket);
		seen += fd < 0 ? 'r' : greeting(fd);
		fds.push_back(fd);
	}
	uint32_t id;
	int status = ubus_lookup_id(ctx, object, &id);
	if (status == 0) {
		message_buf args;
		blobmsg_add_string(args.get(), "text", "served");
		status = ubus_invoke(ctx, id, "echo", args.head(), nullptr, nullptr, 10000);
	}
	printf("%s %d\n", seen.c_str(), status);
	fflush(stdout);
	hold();
}

int run_as(const char *user, char **command)
{
	passwd *pw = getpwnam(user);
	if (!pw) {
		fprintf(stderr, "No user %s\n", user);
		return 127;
	}
	if (setgroups(0, nullptr) < 0 || setgid(pw->pw_gid) < 0 || setuid(pw->pw_uid) < 0) {
		perror("setuid");
		return 127;
	}
	execvp(command[0], command);
	perror(command[0]);
	return 127;
}

} // namespace

int main(int argc, char **argv)
{
	// Writes to connections the daemon has cut off fail instead.
	signal(SIGPIPE, SIG_IGN);
	if (argc > 3 && strcmp(argv[1], "as") == 0)
		return run_as(argv[2], argv + 3);
	const char *socket = nullptr;
	int i = 1;
	if (i + 1 < argc && strcmp(argv[i], "-s") == 0) {
		socket = argv[i + 1];
		i += 2;
	}
	if (i + 1 < argc && strcmp(argv[i], "serve") == 0)
		return serve(socket, argv[i + 1]);
	if (i + 3 < argc && strcmp(argv[i], "send") == 0)
		return send_big(socket, strtoul(argv[i + 1], nullptr, 10), argv[i + 2], argv[i + 3]);
	if (i + 1 < argc && strcmp(argv[i], "raw") == 0)
		return send_raw(socket, (uint32_t)strtoul(argv[i + 1], nullptr, 10));
	if (i + 1 < argc && strcmp(argv[i], "flood") == 0)
		return flood(socket, strtol(argv[i + 1], nullptr, 10));
	if (i + 2 < argc && strcmp(argv[i], "halfsend") == 0)
		return half_send(socket, atoi(argv[i + 1]), strtoul(argv[i + 2], nullptr, 10));
	if (i + 2 < argc && strcmp(argv[i], "crowd") == 0)
		return crowd(socket, atoi(argv[i + 1]), argv[i + 2]);
	if (i + 1 < argc && strcmp(argv[i], "trickle") == 0)
		return trickle(socket, atoi(argv[i + 1]));
	fprintf(stderr, "Usage: bus-test-peer [-s SOCKET] serve NAME | send BYTES OBJECT METHOD | raw BYTES | "
	                "flood COUNT | halfsend COUNT BYTES | crowd COUNT OBJECT | trickle SECONDS\n");
	return 2;
}
