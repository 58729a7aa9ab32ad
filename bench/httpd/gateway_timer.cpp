// Runs inside the sandbox beside ubusd, rpcd and uhttpd: JSON-RPC calls of
// `session access` through the gateway on 1 and 16 kept-alive connections
// and in batches of five, against a persistent bus client that makes the
// same access check and call in sequence. Prints verdict lines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <blobmsg.h>
#include <libubus.h>
#include <message_buf.h>

#include "stopwatch.h"
#include "verdict.h"

namespace
{

// Compares call rates, each taken over a window of about three seconds. main logs in over the bus,
// and on_login stores the session id in a global that access_args and call_text both put into
// their messages, so the login has to come first. bus_rate then yields the base figure, and
// http_rate drives its sockets from one thread with poll. A failed bus call, a closed connection
// or an unexpected answer ends the process, so no rate is printed over such a failure.
constexpr double run_seconds = 3.0;
constexpr int port = 8080;

std::string session_id;

void on_login(ubus_request *, int, blob_attr *msg)
{
	static const blobmsg_policy policy = {"ubus_rpc_session", BLOBMSG_TYPE_STRING};
	blob_attr *tb;
	// The policy has one entry, so tb is null when the field is absent or no string. session_id
	// then stays empty, which main reports as a failed login.
	blobmsg_parse(&policy, 1, &tb, blob_data(msg), static_cast<unsigned>(blob_len(msg)));
	if (tb)
		session_id = blobmsg_get_string(tb);
}

void access_args(message_buf &b, const char *object, const char *function)
{
	if (b.status() < 0) {
		fprintf(stderr, "gateway bench: out of memory\n");
		exit(1);
	}
	blobmsg_add_string(b.get(), "ubus_rpc_session", session_id.c_str());
	blobmsg_add_string(b.get(), "scope", "ubus");
	blobmsg_add_string(b.get(), "object", object);
	blobmsg_add_string(b.get(), "function", function);
}

// What the gateway does for one call, from a client that stays connected.
double bus_rate(ubus_context *ctx, uint32_t session)
{
	// Both messages hold the same arguments: one stands for the gateway's permission check, the
	// other for the call it guards, which here is itself an access check. A round is thus two bus
	// calls but counts as one.
	message_buf check(0), call(0);
	access_args(check, "session", "access");
	access_args(call, "session", "access");
	int rounds = 0;
	double start = bench::now_seconds();
	// The clock is tested between rounds, so the last one may end past the limit; the rate divides
	// by the time really taken.
	while (bench::seconds_since(start) < run_seconds) {
		if (ubus_invoke(ctx, session, "access", check.head(), nullptr, nullptr, 5000) != 0 ||
		    ubus_invoke(ctx, session, "access", call.head(), nullptr, nullptr, 5000) != 0) {
			fprintf(stderr, "gateway bench: bus call failed\n");
			exit(1);
		}
		rounds++;
	}
	return rounds / bench::seconds_since(start);
}

int connect_server()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons(port);
	inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
	if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
		perror("gateway bench: connect");
		exit(1);
	}
	int one = 1;
	// Nagle's algorithm can hold back a small segment until earlier data is acknowledged; turning
	// it off keeps that wait out of the timings.
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
	return fd;
}

// Bytes stay in `in` until they form a whole answer, which may take several reads.
struct conn {
	int fd = -1;
	std::string in;
};

// Length of a whole answer at the front of in, or 0.
size_t answer_length(const std::string &in)
{
	size_t end = in.find("\r\n\r\n");
	if (end == std::string::npos)
		return 0;
	const char *cl = strcasestr(in.c_str(), "\r\nContent-Length: ");
	if (!cl) {
		fprintf(stderr, "gateway bench: answer without a length\n");
		exit(1);
	}
	// The 4 covers the blank line that ends the headers, and 18 is the length of the text searched
	// for. With end at 100 and a length of 50, the answer takes 154 bytes; if only 120 have
	// arrived, the result is 0 and the caller reads on.
	size_t len = end + 4 + strtoul(cl + 18, nullptr, 10);
	return in.size() >= len ? len : 0;
}

// Requests per second with `connections` clients each waiting for its
// answer before sending the next.
double http_rate(int connections, const std::string &body)
{
	std::string request = "POST /ubus/ HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
	                      "Content-Length: " +
	                      std::to_string(body.size()) + "\r\n\r\n" + body;
	std::vector<conn> conns(static_cast<size_t>(connections));
	std::vector<pollfd> polls;
	for (auto &c : conns) {
		c.fd = connect_server();
		polls.push_back({c.fd, POLLIN, 0});
		// First requests go out before the clock starts, which keeps connection set-up out of the
		// rate.
		if (write(c.fd, request.data(), request.size()) != ssize_t(request.size()))
			exit(1);
	}
	long answers = 0;
	double start = bench::now_seconds();
	while (bench::seconds_since(start) < run_seconds) {
		// Zero means that five seconds passed without an answer, a negative value that poll
		// failed; both end the run.
		if (poll(polls.data(), polls.size(), 5000) <= 0) {
			fprintf(stderr, "gateway bench: no answer\n");
			exit(1);
		}
		for (size_t i = 0; i < conns.size(); i++) {
			if (!(polls[i].revents & POLLIN))
				continue;
			char buf[65536];
			ssize_t n = read(conns[i].fd, buf, sizeof(buf));
			if (n <= 0) {
				fprintf(stderr, "gateway bench: connection closed\n");
				exit(1);
			}
			conns[i].in.append(buf, static_cast<size_t>(n));
			while (size_t len = answer_length(conns[i].in)) {
				// Only a granted check is accepted. The text is matched as it stands, so different
				// spacing in the server's JSON would stop the run here.
				if (conns[i].in.find("\"result\":[0,{\"access\":true}]") == std::string::npos) {
					fprintf(stderr, "gateway bench: unexpected answer %s\n", conns[i].in.c_str());
					exit(1);
				}
				// Removing the answer before sending again keeps one request in flight per
				// connection and leaves any further bytes at the front for the next pass.
				conns[i].in.erase(0, len);
				answers++;
				if (write(conns[i].fd, request.data(), request.size()) != ssize_t(request.size()))
					exit(1);
			}
		}
	}
	double rate = answers / bench::seconds_since(start);
	for (auto &c : conns)
		close(c.fd);
	return rate;
}

std::string call_text(int id)
{
	return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"call\",\"params\":[\"" + session_id +
	       "\",\"session\",\"access\",{\"scope\":\"ubus\",\"object\":\"session\",\"function\":\"access\"}]}";
}

// A target of 0 means there is none, and the ratio is only reported. With 0.4, a figure of 4000
// against a base of 10000 is just enough.
void verdict(const char *what, double figure, double base, double target)
{
	printf("%-48s %8.0f calls/s   bus client %8.0f calls/s\n", what, figure, base);
	std::string name = std::string("uhttpd gateway ") + what + " / bus client";
	double ratio = bench::ratio(figure, base);
	if (target > 0)
		bench::print_verdict(name.c_str(), ratio, bench::bound::at_least, target);
	else
		bench::print_reported(name.c_str(), ratio);
}

} // namespace

int main()
{
	if (int rc = uloop_init(); rc < 0) {
		fprintf(stderr, "gateway bench: no event loop: %s\n", strerror(-rc));
		return 1;
	}
	ubus_context *ctx = ubus_connect(nullptr);
	uint32_t session;
	if (!ctx || ubus_lookup_id(ctx, "session", &session) != 0) {
		fprintf(stderr, "gateway bench: no bus or no session object\n");
		return 1;
	}
	message_buf login(0);
	if (login.status() < 0)
		return 1;
	blobmsg_add_string(login.get(), "username", "root");
	blobmsg_add_string(login.get(), "password", "");
	// ubus_invoke waits for the reply, so on_login has already run when session_id is tested; the
	// order of the two conditions matters.
	if (ubus_invoke(ctx, session, "login", login.head(), on_login, nullptr, 5000) != 0 || session_id.empty()) {
		fprintf(stderr, "gateway bench: login failed\n");
		return 1;
	}

	double bus = bus_rate(ctx, session);
	std::string one = call_text(1);
	std::string five = "[" + call_text(1) + "," + call_text(2) + "," + call_text(3) + "," + call_text(4) + "," +
	                   call_text(5) + "]";
	http_rate(1, one); // warm up: connections, cached ids
	double single = http_rate(1, one);
	double sixteen = http_rate(16, one);
	// http_rate counts answers, and one batch answer carries five calls: 800 answers/s are 4000
	// calls/s.
	double batch = 5 * http_rate(1, five);
	verdict("session access, 1 connection", single, bus, 0);
	verdict("session access, 16 connections", sixteen, bus, 0.4);
	verdict("5-call batch, 1 connection", batch, bus, 0);
	ubus_free(ctx);
	return 0;
}
