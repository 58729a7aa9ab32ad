#include "cgi.h"

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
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

// A program that cannot be started is answered as if it had said so itself.
void send_launch_failure(client *c, const route &r, int err)
{
	std::string text = "Unable to launch the requested CGI program:\n  " + r.fs_path + ": " + strerror(err) + "\n";
	client_start_response(c, 500, "Internal Server Error", {{"Content-Type", "text/plain"}}, -1);
	client_write_body(c, text.data(), text.size());
	client_end_response(c);
}

} // namespace

void cgi_start(client *c, const route &r)
{
	spawn_options opt;
	opt.in = spawn_stdio::pipe();
	opt.out = spawn_stdio::pipe();
	std::string dir = r.fs_path.substr(0, r.fs_path.rfind('/'));
	opt.dir = dir.empty() ? "/" : dir.c_str();
	opt.env = cgi_environment(c, r);
	opt.clear_env = true;
	// A group of its own, so that the run-time limit also stops what the
	// program started.
	opt.new_process_group = true;
	const char *argv[] = {r.fs_path.c_str(), nullptr};
	spawned child;
	if (int rc = spawn(argv, opt, child); rc < 0)
		return send_launch_failure(c, r, -rc);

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
