/*
 * Starts a program with fork and execv, exchanges data with it through two pipes from the uloop
 * event loop, and completes the deferred bus request. rpc_exec allocates one job per run, and the
 * callbacks it registers share that job. The child's exit and the end of its output can come in
 * either order, so on_exit and on_output each record their half and call finish_if_done, which
 * answers and frees the job once both are in.
 */
#include "exec.h"

#include "log.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <libubus.h>
#include <string>
#include <sys/wait.h>
#include <uloop.h>
#include <unistd.h>

int rpc_exec_timeout = 120000;

namespace
{

struct exec_job;

// Each loop record comes first in a small holder that points back at its
// job, so a callback finds the job from the record it is handed.
template <typename R>
struct job_record {
	R record{};
	exec_job *job = nullptr;
};

template <typename R>
exec_job *job_of(R *record)
{
	return reinterpret_cast<job_record<R> *>(record)->job;
}

struct exec_job {
	job_record<uloop_process> process;
	job_record<uloop_fd> out_watch;
	job_record<uloop_fd> in_watch;
	job_record<uloop_timeout> timer_watch;
	uloop_fd &out = out_watch.record;
	uloop_fd &in = in_watch.record;
	uloop_timeout &timer = timer_watch.record;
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
};

// The descriptor is set to -1 once closed, so a second call does nothing; the input pipe can reach
// here from both on_input and finish_if_done. It leaves the loop before it is closed, while its
// number still means this pipe.
void close_watch(uloop_fd &u)
{
	if (u.fd < 0)
		return;
	uloop_fd_delete(&u);
	close(u.fd);
	u.fd = -1;
}

void answer(exec_job *job, int status)
{
	if (job->answered)
		return;
	job->answered = true;
	ubus_complete_deferred_request(job->ctx, &job->req, status);
}

// The job ends only when the child is gone and its output is drained, so
// that no callback can fire for a freed record.
void finish_if_done(exec_job *job)
{
	if (!job->exited || !job->output_ended)
		return;
	uloop_timeout_cancel(&job->timer);
	close_watch(job->in);
	if (!job->answered) {
		int status = job->done(job->ctx, &job->req, job->exit_code, job->output.data(), job->output.size(),
		                       job->priv);
		answer(job, status);
	}
	delete job;
}

void on_output(uloop_fd *u, unsigned int)
{
	exec_job *job = job_of(u);
	char buf[4096];
	for (;;) {
		ssize_t n = read(u->fd, buf, sizeof(buf));
		if (n > 0) {
			// With 1048000 bytes held, room is 576, so a 4096-byte read adds 576 and later reads
			// add nothing. Reading goes on regardless, since a full pipe would block the child.
			size_t room = rpc_exec_max_output - job->output.size();
			job->output.append(buf, (size_t)n < room ? n : room);
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN)
			return;
		break; // end of output or a read error
	}
	close_watch(job->out);
	job->output_ended = true;
	finish_if_done(job);
}

// With empty input the write loop is skipped and the pipe is closed at once, which gives the child
// end of file.
void on_input(uloop_fd *u, unsigned int)
{
	exec_job *job = job_of(u);
	while (job->input_sent < job->input.size()) {
		ssize_t n = write(u->fd, job->input.data() + job->input_sent, job->input.size() - job->input_sent);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN)
			return;
		if (n < 0)
			break; // the child closed its input; it gets what it took
		job->input_sent += n;
	}
	close_watch(job->in);
}

void on_exit(uloop_process *p, int status)
{
	exec_job *job = job_of(p);
	job->exited = true;
	// A child ended by a signal is reported the way shells do it, so SIGKILL (9) gives 137.
	job->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	finish_if_done(job);
}

// Answers at once but leaves the job alive: the child's exit and the end of its output free it
// later, and the answered flag then keeps done from being called.
void on_timeout(uloop_timeout *t)
{
	exec_job *job = job_of(t);
	kill(job->process.record.pid, SIGKILL);
	answer(job, UBUS_STATUS_TIMEOUT);
}

[[noreturn]] void run_child(const char *const *argv, int in, int out)
{
	uloop_done();
	dup2(in, STDIN_FILENO);
	dup2(out, STDOUT_FILENO);
	if (in != STDIN_FILENO)
		close(in);
	if (out != STDOUT_FILENO)
		close(out);
	execv(argv[0], const_cast<char *const *>(argv));
	_exit(127);
}

} // namespace

int rpc_exec(const char *const *argv, const char *input, size_t input_len, rpc_exec_done_cb done, void *priv,
             ubus_context *ctx, ubus_request_data *req)
{
	int in[2], out[2];
	if (pipe2(in, O_CLOEXEC) < 0)
		return UBUS_STATUS_UNKNOWN_ERROR;
	if (pipe2(out, O_CLOEXEC) < 0) {
		close(in[0]);
		close(in[1]);
		return UBUS_STATUS_UNKNOWN_ERROR;
	}
	pid_t pid = fork();
	if (pid < 0) {
		for (int fd : {in[0], in[1], out[0], out[1]})
			close(fd);
		return UBUS_STATUS_UNKNOWN_ERROR;
	}
	if (pid == 0)
		run_child(argv, in[0], out[1]);
	// The parent must drop its own copy of the output pipe's write end, or on_output would never
	// see the end of output.
	close(in[0]);
	close(out[1]);

	auto *job = new exec_job;
	job->input.assign(input ? input : "", input ? input_len : 0);
	job->done = done;
	job->priv = priv;
	job->ctx = ctx;
	ubus_defer_request(ctx, req, &job->req);

	job->process.job = job->out_watch.job = job->in_watch.job = job->timer_watch.job = job;
	job->process.record.pid = pid;
	job->process.record.cb = on_exit;
	uloop_process_add(&job->process.record);
	job->out.fd = out[0];
	job->out.cb = on_output;
	uloop_fd_add(&job->out, ULOOP_READ);
	job->in.fd = in[1];
	job->in.cb = on_input;
	uloop_fd_add(&job->in, ULOOP_WRITE);
	job->timer.cb = on_timeout;
	uloop_timeout_set(&job->timer, rpc_exec_timeout);
	return 0;
}
