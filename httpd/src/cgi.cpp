#include "cgi.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cgi_env.h"
#include "cgi_header.h"
#include "client.h"
#include "router.h"
#include "server.h"
#include "unique_fd.h"

namespace
{

struct cgi_run;

// The loop's records with a way back to their run; cgi_run itself has a
// vtable, so the records' offsets in it cannot be taken.
template <typename T>
struct hooked {
	T rec{};
	cgi_run *run = nullptr;
};

struct cgi_run : responder {
	client *c;
	pid_t pid = -1;
	hooked<uloop_process> proc;
	bool exited = false;

	hooked<ustream_fd> out; // the program's standard output
	unique_fd out_fd;
	bool out_open = false;

	hooked<ustream_fd> in; // its standard input
	unique_fd in_fd;
	bool in_open = false;

	hooked<uloop_timeout> limit; // the program's run time

	std::string header;
	bool header_done = false;

	explicit cgi_run(client *owner) : c(owner)
	{
		proc.run = out.run = in.run = limit.run = this;
	}

	~cgi_run() override
	{
		uloop_timeout_cancel(&limit.rec);
		close_input();
		close_output();
		// A program still running when its response is dropped is
		// stopped; the loop reaps it once it has gone.
		if (pid > 0 && !exited) {
			uloop_process_delete(&proc.rec);
			kill(-pid, SIGTERM);
		}
	}

	void close_input()
	{
		if (!in_open)
			return;
		in_open = false;
		ustream_free(&in.rec.stream);
		in_fd.reset();
	}

	void close_output()
	{
		if (!out_open)
			return;
		out_open = false;
		ustream_free(&out.rec.stream);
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
			ustream_set_read_blocked(&out.rec.stream, true);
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

	void on_output()
	{
		int len;
		while (out_open && !client_response_done(c)) {
			char *data = ustream_get_read_buf(&out.rec.stream, &len);
			if (!data)
				break;
			std::string chunk(data, static_cast<size_t>(len));
			ustream_consume(&out.rec.stream, len);
			if (header_done)
				forward(chunk.data(), chunk.size());
			else
				take_header(chunk.data(), chunk.size());
		}
	}

	void on_output_state()
	{
		if (!out_open)
			return;
		if (!out.rec.stream.eof)
			ustream_poll(&out.rec.stream);
		if (!out.rec.stream.eof)
			return;
		on_output();
		if (client_response_done(c))
			return;
		if (!header_done)
			return fail(502);
		close_output();
		client_end_response(c);
	}

	// Out of time: the program goes, and the client hears so if it has
	// heard nothing yet; an answer begun cannot be ended properly.
	void on_limit()
	{
		if (pid > 0 && !exited)
			kill(-pid, SIGKILL);
		close_input();
		if (!header_done)
			return fail(504);
		close_output();
		client_abort(c);
	}

	void on_drain() override
	{
		if (out_open && header_done)
			ustream_set_read_blocked(&out.rec.stream, false);
	}

	static cgi_run *of_out(ustream *s)
	{
		return container_of(s, hooked<ustream_fd>, rec.stream)->run;
	}
	static cgi_run *of_in(ustream *s)
	{
		return container_of(s, hooked<ustream_fd>, rec.stream)->run;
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

void on_out_read(ustream *s, int)
{
	cgi_run::of_out(s)->on_output();
}

void on_out_state(ustream *s)
{
	cgi_run::of_out(s)->on_output_state();
}

// The program has taken its whole input (or will never read it).
void on_in_written(ustream *s, int)
{
	cgi_run *run = cgi_run::of_in(s);
	if (ustream_pending_data(s, true) == 0)
		run->close_input();
}

void on_in_state(ustream *s)
{
	cgi_run::of_in(s)->close_input();
}

void on_exit(uloop_process *p, int)
{
	cgi_run *run = container_of(p, hooked<uloop_process>, rec)->run;
	run->exited = true;
}

} // namespace

void cgi_start(client *c, const route &r)
{
	int in_pipe[2], out_pipe[2];
	if (pipe2(in_pipe, O_CLOEXEC) != 0)
		return client_send_error(c, 500);
	if (pipe2(out_pipe, O_CLOEXEC) != 0) {
		close(in_pipe[0]);
		close(in_pipe[1]);
		return client_send_error(c, 500);
	}
	unique_fd child_in(in_pipe[0]), child_out(out_pipe[1]);
	auto run = std::make_unique<cgi_run>(c);
	run->in_fd.reset(in_pipe[1]);
	run->out_fd.reset(out_pipe[0]);
	// The loop only sets descriptors it watches for reading to
	// non-blocking, and the input side is only written; a blocking write
	// there would stall the server on a program that does not read.
	fcntl(in_pipe[1], F_SETFL, fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);

	std::vector<std::string> env = cgi_environment(c, r);
	pid_t pid = fork();
	if (pid < 0)
		return client_send_error(c, 500);
	if (pid == 0)
		exec_child(r, env, child_in.get(), child_out.get());
	setpgid(pid, pid); // as the child does, whichever runs first
	child_in.reset();
	child_out.reset();

	cgi_run *p = run.get();
	p->pid = pid;
	p->proc.rec.pid = pid;
	p->proc.rec.cb = on_exit;
	uloop_process_add(&p->proc.rec);
	p->limit.rec.cb = [](uloop_timeout *t) { container_of(t, hooked<uloop_timeout>, rec)->run->on_limit(); };
	uloop_timeout_set(&p->limit.rec, c->srv->opt.cgi_timeout_s * 1000);
	c->resp = std::move(run);

	p->out.rec.stream.r.buffer_len = 16384;
	p->out.rec.stream.notify_read = on_out_read;
	p->out.rec.stream.notify_state = on_out_state;
	ustream_fd_init(&p->out.rec, p->out_fd.get());
	p->out_open = true;

	p->in.rec.stream.w.buffer_len = 16384;
	p->in.rec.stream.notify_write = on_in_written;
	p->in.rec.stream.notify_state = on_in_state;
	// The input side is only written; reading it would meet the pipe's
	// write end.
	p->in.rec.stream.read_blocked = USTREAM_READ_BLOCKED_USER;
	ustream_fd_init(&p->in.rec, p->in_fd.get());
	p->in_open = true;
	if (!c->body().empty())
		ustream_write(&p->in.rec.stream, c->body().data(), static_cast<int>(c->body().size()), false);
	if (ustream_pending_data(&p->in.rec.stream, true) == 0)
		p->close_input();
}
