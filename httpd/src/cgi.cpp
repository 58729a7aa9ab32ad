#include "cgi.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cgi_env.h"
#include "cgi_header.h"
#include "client.h"
#include "fd_stream.h"
#include "loop_watch.h"
#include "router.h"
#include "server.h"
#include "spawn.h"
#include "unique_fd.h"

namespace
{

// Reads and writes of the program's pipes, each way.
constexpr int pipe_buffer_len = 16384;

struct cgi_run : responder {
	client *c;

	unique_fd out_fd; // the program's standard output
	fd_stream<cgi_run> out{this, {.read = &cgi_run::on_output_read, .state = &cgi_run::on_output_state}};

	unique_fd in_fd; // its standard input
	fd_stream<cgi_run> in{this, {.write = &cgi_run::on_input_written, .state = &cgi_run::close_input}};

	child_watch<cgi_run> proc{this, &cgi_run::on_exit};
	timer_watch<cgi_run> limit{this, &cgi_run::on_limit}; // the program's run time

	std::string header;
	bool header_done = false;

	explicit cgi_run(client *owner) : c(owner) {}

	~cgi_run() override
	{
		close_input();
		close_output();
		// A program still running when its response is dropped is
		// stopped; the loop reaps it once it has gone.
		if (proc.pending()) {
			pid_t pid = proc.pid();
			proc.stop();
			kill(-pid, SIGTERM);
		}
	}

	void close_input()
	{
		if (!in.is_open())
			return;
		in.close();
		in_fd.reset();
	}

	void close_output()
	{
		if (!out.is_open())
			return;
		out.close();
		out_fd.reset();
	}

	void fail(int status)
	{
		close_output();
		client_send_error(c, status);
	}

	void forward(const char *data, size_t len)
	{
		client_write_body(c, data, len);
		if (client_pending(c) >= client_write_high_mark)
			ustream_set_read_blocked(out.stream(), true);
	}

	void take_header(const char *data, size_t len)
	{
		header.append(data, len);
		size_t end = cgi_header_end(header);
		if (!end) {
			if (header.size() > cgi_max_header)
				fail(502);
			return;
		}
		cgi_header h;
		if (end > cgi_max_header || !cgi_parse_header(std::string_view(header).substr(0, end), h))
			return fail(502);
		header_done = true;
		// The program's own length is not trusted: a program that
		// printed fewer or more bytes would break the connection's
		// framing for the next request.
		header_list headers;
		for (auto &kv : h.headers)
			if (strcasecmp(kv.first.c_str(), "Content-Length") != 0 &&
			    strcasecmp(kv.first.c_str(), "Connection") != 0 &&
			    strcasecmp(kv.first.c_str(), "Transfer-Encoding") != 0)
				headers.push_back(kv);
		client_start_response(c, h.status, h.reason, headers, -1);
		forward(header.data() + end, header.size() - end);
		client_flush(c);
		header.clear();
	}

	void on_output_read(int)
	{
		int len;
		while (out.is_open() && !client_response_done(c)) {
			char *data = ustream_get_read_buf(out.stream(), &len);
			if (!data)
				break;
			std::string chunk(data, static_cast<size_t>(len));
			ustream_consume(out.stream(), len);
			if (header_done)
				forward(chunk.data(), chunk.size());
			else
				take_header(chunk.data(), chunk.size());
		}
	}

	void on_output_state()
	{
		if (!out.is_open())
			return;
		if (!out.stream()->eof)
			ustream_poll(out.stream());
		if (!out.stream()->eof)
			return;
		on_output_read(0);
		if (client_response_done(c))
			return;
		if (!header_done)
			return fail(502);
		close_output();
		client_end_response(c);
	}

	// The program has taken its whole input (or will never read it).
	void on_input_written(int)
	{
		if (ustream_pending_data(in.stream(), true) == 0)
			close_input();
	}

	// Reaped by the loop; the answer ends with the program's output.
	void on_exit(int) {}

	// Out of time: the program goes, and the client hears so if it has
	// heard nothing yet; an answer begun cannot be ended properly.
	void on_limit()
	{
		if (proc.pending())
			kill(-proc.pid(), SIGKILL);
		close_input();
		if (!header_done)
			return fail(504);
		close_output();
		client_abort(c);
	}

	void on_drain() override
	{
		if (out.is_open() && header_done)
			ustream_set_read_blocked(out.stream(), false);
	}

	void open_pipes(spawned &child)
	{
		out_fd = std::move(child.out);
		out.stream()->r.buffer_len = pipe_buffer_len;
		out.open(out_fd.get());

		in_fd = std::move(child.in);
		in.stream()->w.buffer_len = pipe_buffer_len;
		// The input side is only written; reading it would meet the
		// pipe's write end.
		in.stream()->read_blocked = USTREAM_READ_BLOCKED_USER;
		in.open(in_fd.get());
	}
};

void exec_child(const route &r, const std::vector<std::string> &env, int in, int out)
{
	// A group of its own, so that the run-time limit also stops what the
	// program started.
	setpgid(0, 0);
	dup2(in, STDIN_FILENO);
	dup2(out, STDOUT_FILENO);
	// The server ignores SIGPIPE and catches termination; a program
	// starts with the ordinary dispositions.
	for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP})
		signal(sig, SIG_DFL);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);

	std::vector<char *> envp;
	for (auto &e : env)
		envp.push_back(const_cast<char *>(e.c_str()));
	envp.push_back(nullptr);
	std::string dir = r.fs_path.substr(0, r.fs_path.rfind('/'));
	char *argv[] = {const_cast<char *>(r.fs_path.c_str()), nullptr};
	if (chdir(dir.empty() ? "/" : dir.c_str()) == 0)
		execve(r.fs_path.c_str(), argv, envp.data());
	int err = errno;
	printf("Status: 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n"
	       "Unable to launch the requested CGI program:\n  %s: %s\n",
	       r.fs_path.c_str(), strerror(err));
	fflush(stdout);
	_exit(1);
}

// The program's start, by a fork of the server's own: spawn() waits until
// the exec is through, which puts the kernel's tear-down of the child's
// copy of the server on every request's path and more than halves the CGI
// request rate, and it has no process group. The child is handed over as
// spawn() would hand it: its pid and the server's ends of both pipes. 0 or
// negative errno.
int start_program(const route &r, const std::vector<std::string> &env, spawned &child)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return -errno;
	unique_fd child_in(fds[0]), in(fds[1]);
	if (pipe2(fds, O_CLOEXEC) != 0)
		return -errno;
	unique_fd out(fds[0]), child_out(fds[1]);
	// The loop only sets descriptors it watches for reading to
	// non-blocking, and the input side is only written; a blocking write
	// there would stall the server on a program that does not read.
	if (fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) | O_NONBLOCK) != 0)
		return -errno;
	pid_t pid = fork();
	if (pid < 0)
		return -errno;
	if (pid == 0)
		exec_child(r, env, child_in.get(), child_out.get());
	setpgid(pid, pid); // as the child does, whichever runs first
	child.pid = pid;
	child.in = std::move(in);
	child.out = std::move(out);
	return 0;
}

} // namespace

void cgi_start(client *c, const route &r)
{
	spawned child;
	if (start_program(r, cgi_environment(c, r), child) < 0)
		return client_send_error(c, 500);

	auto run = std::make_unique<cgi_run>(c);
	cgi_run *p = run.get();
	p->proc.watch(child.pid);
	p->limit.set(c->srv->opt.cgi_timeout_s * 1000);
	c->resp = std::move(run);
	p->open_pipes(child);
	if (!c->body().empty())
		ustream_write(p->in.stream(), c->body().data(), static_cast<int>(c->body().size()), false);
	if (ustream_pending_data(p->in.stream(), true) == 0)
		p->close_input();
}
