// A job lives from the start of its program until the program has exited
// and its output has ended, so that no callback can come for a freed job;
// the answer can go before that (the time-out), never twice.
#include "exec.h"

#include <cerrno>
#include <csignal>
#include <libubus.h>
#include <loop_watch.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

int rpc_exec_timeout = 120000;

namespace
{

struct exec_job {
	unique_fd in, out;
	fd_watch<exec_job> in_watch{this, &exec_job::on_input};
	fd_watch<exec_job> out_watch{this, &exec_job::on_output};
	child_watch<exec_job> process{this, &exec_job::on_exit};
	timer_watch<exec_job> timer{this, &exec_job::on_timeout};
	std::string input;
	size_t input_sent = 0;
	std::string output;
	rpc_exec_done_cb done = nullptr;
	void *priv = nullptr;
	ubus_context *ctx = nullptr;
	ubus_request_data req{};
	bool exited = false;
	bool output_ended = false;
	bool answered = false;
	int exit_code = 0;

	void on_input(unsigned int events);
	void on_output(unsigned int events);
	void on_exit(int wait_status);
	void on_timeout();
	void answer(int status);
	void finish_if_done();
	void close_input();
};

void exec_job::answer(int status)
{
	if (answered)
		return;
	answered = true;
	ubus_complete_deferred_request(ctx, &req, status);
}

void exec_job::close_input()
{
	in_watch.remove();
	in.reset();
}

// The job ends only when the child is gone and its output is drained.
void exec_job::finish_if_done()
{
	if (!exited || !output_ended)
		return;
	timer.cancel();
	close_input();
	if (!answered)
		answer(done(ctx, &req, exit_code, output.data(), output.size(), priv));
	delete this;
}

void exec_job::on_output(unsigned int)
{
	char buf[4096];
	for (;;) {
		ssize_t n = read(out.get(), buf, sizeof(buf));
		if (n > 0) {
			size_t room = rpc_exec_max_output - output.size();
			output.append(buf, (size_t)n < room ? n : room);
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN)
			return;
		break; // end of output or a read error
	}
	out_watch.remove();
	out.reset();
	output_ended = true;
	finish_if_done();
}

void exec_job::on_input(unsigned int)
{
	while (input_sent < input.size()) {
		ssize_t n = write(in.get(), input.data() + input_sent, input.size() - input_sent);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN)
			return;
		if (n < 0)
			break; // the child closed its input; it gets what it took
		input_sent += n;
	}
	close_input();
}

void exec_job::on_exit(int wait_status)
{
	exited = true;
	exit_code = exit_code_of(wait_status);
	finish_if_done();
}

void exec_job::on_timeout()
{
	// A program already reaped (its output held open by what it left
	// behind) may have had its number given to another process.
	if (!exited)
		kill(process.pid(), SIGKILL);
	answer(UBUS_STATUS_TIMEOUT);
}

} // namespace

int rpc_exec_spawn(const char *const *argv, spawn_stdio in, spawned &child)
{
	spawn_options opt;
	opt.in = in;
	opt.out = spawn_stdio::pipe();
	opt.signals = spawn_signals::inherit;
	return spawn(argv, opt, child);
}

int rpc_exec(const char *const *argv, const char *input, size_t input_len, rpc_exec_done_cb done, void *priv,
             ubus_context *ctx, ubus_request_data *req)
{
	std::unique_ptr<exec_job> job(new (std::nothrow) exec_job);
	if (!job)
		return UBUS_STATUS_UNKNOWN_ERROR;
	job->input.assign(input ? input : "", input ? input_len : 0);

	spawned child;
	if (rpc_exec_spawn(argv, spawn_stdio::pipe(), child) < 0)
		return done(ctx, req, rpc_exec_not_started, "", 0, priv);

	job->in = std::move(child.in);
	job->out = std::move(child.out);
	if (job->process.watch(child.pid) < 0 || job->out_watch.add(job->out.get(), ULOOP_READ) < 0 ||
	    job->in_watch.add(job->in.get(), ULOOP_WRITE) < 0) {
		// Unfollowed, the program is of no use; the loop reaps it.
		kill(child.pid, SIGKILL);
		return UBUS_STATUS_UNKNOWN_ERROR;
	}
	job->timer.set(rpc_exec_timeout);
	job->done = done;
	job->priv = priv;
	job->ctx = ctx;
	ubus_defer_request(ctx, req, &job->req);
	job.release();
	return 0;
}
