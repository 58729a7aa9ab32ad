// A raw HTTP client for the web server's system tests, where BusyBox's nc
// can only send and hang up. Every mode ends by itself within its time.
//
//   http_tool [-b SRC] [-p PORT] [-t SECONDS] exchange N PART...
//       Sends each PART in turn (backslash escapes allowed; @FILE is the
//       file's content), the next one once an interim or final answer has
//       come, keeps its side open and prints what comes back as it comes,
//       until N final answers are whole or the server closes.
//   http_tool ... slow COUNT
//       Opens COUNT connections that each send a byte of a request head
//       every second; prints "open N" once all are tried, then holds them.
//   http_tool ... pipeline PATH
//       Sends pipelined GETs of PATH and never reads.
//   http_tool ... probe PATH
//       A fresh connection fetches PATH every 100 ms; prints the slowest
//       answer and fails when one failed or took a second or more.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mono_clock.h"

namespace
{


struct settings {
	const char *source = nullptr;
	int port = 8080;
	int seconds = 10;
};

double ms_since(int64_t start_us)
{
	return static_cast<double>(monotonic_us() - start_us) / 1000.0;
}

std::string part_text(const char *s)
{
	std::string out;
	if (*s == '@') {
		FILE *f = fopen(s + 1, "rb");
		if (!f)
			return out;
		char buf[65536];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
			out.append(buf, n);
		fclose(f);
		return out;
	}
	for (; *s; s++) {
		if (*s != '\\' || !s[1]) {
			out += *s;
			continue;
		}
		s++;
		out += *s == 'r' ? '\r' : *s == 'n' ? '\n' : *s;
	}
	return out;
}

int connect_to(const settings &st, bool nonblock)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	if (st.source) {
		sockaddr_in src{};
		src.sin_family = AF_INET;
		inet_pton(AF_INET, st.source, &src.sin_addr);
		if (bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof(src)) != 0) {
			close(fd);
			return -1;
		}
	}
	sockaddr_in dst{};
	dst.sin_family = AF_INET;
	dst.sin_port = htons(static_cast<uint16_t>(st.port));
	inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
	if (connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof(dst)) != 0) {
		close(fd);
		return -1;
	}
	if (nonblock)
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
	return fd;
}

bool send_all(int fd, const std::string &s)
{
	size_t off = 0;
	while (off < s.size()) {
		ssize_t n = write(fd, s.data() + off, s.size() - off);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		off += static_cast<size_t>(n);
	}
	return true;
}

// Counts the whole answers at the front of buf: interim ones (1xx) and
// final ones, by Content-Length or chunked framing. An answer delimited
// by the close is never whole here.
struct answer_count {
	int interim = 0, final = 0;
};

answer_count count_answers(const std::string &buf)
{
	answer_count n;
	size_t pos = 0;
	for (;;) {
		size_t end = buf.find("\r\n\r\n", pos);
		if (end == std::string::npos)
			return n;
		std::string head = buf.substr(pos, end - pos);
		size_t body = end + 4;
		if (head.compare(0, 10, "HTTP/1.1 1") == 0) {
			n.interim++;
			pos = body;
			continue;
		}
		const char *cl = strcasestr(head.c_str(), "\r\nContent-Length: ");
		if (cl) {
			size_t len = strtoul(cl + 18, nullptr, 10);
			if (buf.size() < body + len)
				return n;
			pos = body + len;
		} else if (strcasestr(head.c_str(), "\r\nTransfer-Encoding: chunked")) {
			size_t last = buf.find("\r\n0\r\n\r\n", body - 2);
			if (last == std::string::npos)
				return n;
			pos = last + 7;
		} else {
			return n;
		}
		n.final++;
	}
}

int exchange(const settings &st, int want, char **parts, int count)
{
	int fd = connect_to(st, false);
	if (fd < 0) {
		perror("connect");
		return 1;
	}
	auto start = monotonic_us();
	std::string got;
	int sent = 0, statuses = 0;
	while (ms_since(start) < st.seconds * 1000.0) {
		answer_count n = count_answers(got);
		if (sent < count && (sent == 0 || n.interim + n.final > statuses)) {
			statuses = n.interim + n.final;
			if (!send_all(fd, part_text(parts[sent++])))
				break;
		}
		if (n.final >= want)
			break;
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, 100) <= 0)
			continue;
		char buf[65536];
		ssize_t r = read(fd, buf, sizeof(buf));
		if (r <= 0)
			break;
		got.append(buf, static_cast<size_t>(r));
		fwrite(buf, 1, static_cast<size_t>(r), stdout);
		fflush(stdout);
	}
	close(fd);
	return 0;
}

int slow(const settings &st, int count)
{
	static const char head[] = "GET / HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
	std::vector<int> fds;
	int refused = 0;
	// Each connection has begun its head before the next one is made.
	for (int i = 0; i < count; i++) {
		int fd = connect_to(st, true);
		if (fd < 0) {
			refused++;
			continue;
		}
		ssize_t n = write(fd, head, 1);
		(void)n;
		fds.push_back(fd);
	}
	printf("open %zu refused %d\n", fds.size(), refused);
	fflush(stdout);
	auto start = monotonic_us();
	for (size_t k = 1; ms_since(start) < st.seconds * 1000.0; k++) {
		usleep(1000 * 1000);
		char c = head[k < sizeof(head) - 1 ? k : sizeof(head) - 2];
		for (int fd : fds) {
			ssize_t n = write(fd, &c, 1);
			(void)n;
		}
		// The server's answers (503, 408) are read and dropped.
		char buf[4096];
		for (int fd : fds)
			while (read(fd, buf, sizeof(buf)) > 0) {
			}
	}
	for (int fd : fds)
		close(fd);
	return 0;
}

int pipeline(const settings &st, const char *path)
{
	int fd = connect_to(st, true);
	if (fd < 0) {
		perror("connect");
		return 1;
	}
	std::string req = std::string("GET ") + path + " HTTP/1.1\r\nHost: a\r\n\r\n";
	std::string batch;
	for (int i = 0; i < 64; i++)
		batch += req;
	auto start = monotonic_us();
	size_t sent = 0;
	while (ms_since(start) < st.seconds * 1000.0) {
		ssize_t n = write(fd, batch.data(), batch.size());
		if (n > 0)
			sent += static_cast<size_t>(n);
		else
			usleep(10 * 1000);
	}
	printf("sent %zu bytes\n", sent);
	close(fd);
	return 0;
}

int probe(const settings &st, const char *path)
{
	std::string req = std::string("GET ") + path + " HTTP/1.0\r\n\r\n";
	auto start = monotonic_us();
	double worst = 0;
	int failures = 0, answers = 0;
	while (ms_since(start) < st.seconds * 1000.0) {
		auto t = monotonic_us();
		bool ok = false;
		int fd = connect_to(st, false);
		if (fd >= 0) {
			timeval tv{2, 0};
			setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
			std::string got;
			char buf[16384];
			ssize_t r;
			if (send_all(fd, req))
				while ((r = read(fd, buf, sizeof(buf))) > 0)
					got.append(buf, static_cast<size_t>(r));
			ok = got.compare(0, 15, "HTTP/1.1 200 OK") == 0;
			close(fd);
		}
		double took = ms_since(t);
		if (took > worst)
			worst = took;
		if (!ok || took >= 1000)
			failures++;
		answers++;
		usleep(100 * 1000);
	}
	printf("probe answers %d failures %d slowest %.0f ms\n", answers, failures, worst);
	return failures ? 1 : 0;
}

int usage()
{
	fprintf(stderr, "usage: http_tool [-b SRC] [-p PORT] [-t SECONDS] exchange N PART... | slow COUNT | "
	                "pipeline PATH | probe PATH\n");
	return 2;
}

} // namespace

int main(int argc, char **argv)
{
	// Refused and closed connections are part of the tests.
	signal(SIGPIPE, SIG_IGN);
	settings st;
	int c;
	while ((c = getopt(argc, argv, "+b:p:t:")) != -1) {
		switch (c) {
		case 'b':
			st.source = optarg;
			break;
		case 'p':
			st.port = atoi(optarg);
			break;
		case 't':
			st.seconds = atoi(optarg);
			break;
		default:
			return usage();
		}
	}
	if (argc - optind < 2)
		return usage();
	std::string mode = argv[optind];
	if (mode == "exchange" && argc - optind >= 3)
		return exchange(st, atoi(argv[optind + 1]), argv + optind + 2, argc - optind - 2);
	if (mode == "slow")
		return slow(st, atoi(argv[optind + 1]));
	if (mode == "pipeline")
		return pipeline(st, argv[optind + 1]);
	if (mode == "probe")
		return probe(st, argv[optind + 1]);
	return usage();
}
