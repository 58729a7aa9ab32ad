// A job ends exactly once, on the first of: the program done (exit seen and
// both outputs at their end), a full output stream, the time-out, or a
// failure reported by the child's set-up.
//
// A job that ends while its program still runs (the time-out, a full
// stream) sends the program SIGKILL and answers once the loop has reaped
// it. Otherwise a program that ignores its failing writes (SIGPIPE stays
// ignored in it) would go on for ever as root after its answer; and a
// caller that has its answer finds nothing of the job left running.
//
// Waiting for the exit as well as both ends of file makes the reply carry
// the program's real exit status; the loop may notice the ends first.
//
// The job can end from inside a stream's read notification or from the
// exit notification's polls of the streams. Freeing the streams there would
// pull them out from under the stream layer, so the answer is sent at once
// and the release is put off to a zero-delay timer, which runs from the
// loop's top level; until then every notification of the job is ignored.
#include "exec_job.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <blobmsg.h>
#include <rpcd/plugin.h>

#include "bus_status.h"
#include "errno_status.h"
#include "exec_child.h"
#include "file_state.h"
#include "reply_fields.h"

// Each output stream holds 64 read buffers of 4,096 bytes of data. In
// string mode the stream layer keeps the NUL inside the buffer, so each
// buffer gets one byte more.
static constexpr int stream_buffer_data = 4096;
static constexpr int stream_max_buffers = 64;
static constexpr int stream_limit = stream_buffer_data * stream_max_buffers;

// How long the answer waits for a killed program to be reaped. A program
// held in the kernel need not die at once; its caller is answered after
// this all the same, and the loop reaps the program whenever it goes.
static constexpr int reap_wait_ms = 1000;

template <typename Member>
static rpc_file_exec_job *job_of(Member *member, size_t offset)
{
	return reinterpret_cast<rpc_file_exec_job *>(reinterpret_cast<char *>(member) - offset);
}

static rpc_file_exec_job *job_of_out(ustream *s)
{
	return job_of(s, offsetof(rpc_file_exec_job, out_stream));
}

static rpc_file_exec_job *job_of_err(ustream *s)
{
	return job_of(s, offsetof(rpc_file_exec_job, err_stream));
}

// Full: the stream has taken its limit, or it can take nothing more (its
// last buffer has no room and no further buffer may be added). Nothing is
// consumed before the job ends, so the count of buffered bytes is the
// count received.
static bool stream_full(const ustream *s)
{
	if (s->r.data_bytes >= stream_limit)
		return true;
	const ustream_buf *last = s->r.data_tail;
	if (!last || s->r.buffers < stream_max_buffers || last->next)
		return false;
	return last->end - last->tail <= (s->string_data ? 1 : 0);
}

static bool program_done(const rpc_file_exec_job *job)
{
	return job->exited && job->out_stream.stream.eof && job->err_stream.stream.eof;
}

// Whether the job still waits for the program's end.
static bool job_open(const rpc_file_exec_job *job)
{
	return job->deferred && !job->finished && !job->ending;
}

static void on_read(rpc_file_exec_job *job, ustream *s)
{
	if (job_open(job) && stream_full(s))
		rpc_file_exec_finish(job, RPC_FILE_NOT_SUPPORTED);
}

static void on_state(rpc_file_exec_job *job)
{
	if (job_open(job) && program_done(job))
		rpc_file_exec_finish(job, RPC_FILE_OK);
}

static void answer(rpc_file_exec_job *job, int status);

static void out_read(ustream *s, int)
{
	on_read(job_of_out(s), s);
}

static void err_read(ustream *s, int)
{
	on_read(job_of_err(s), s);
}

static void out_state(ustream *s)
{
	on_state(job_of_out(s));
}

static void err_state(ustream *s)
{
	on_state(job_of_err(s));
}

// The bus status that the child's set-up reported, or 0 when execv
// succeeded (the report pipe then closed without data).
static int setup_failure(const rpc_file_exec_job *job)
{
	int status = 0;
	ssize_t n;
	do
		n = read(job->setup_fd, &status, sizeof(status));
	while (n < 0 && errno == EINTR);
	return n == ssize_t(sizeof(status)) ? status : 0;
}

static void on_child_exit(uloop_process *p, int wait_status)
{
	rpc_file_exec_job *job = job_of(p, offsetof(rpc_file_exec_job, child));
	job->wait_status = wait_status;
	job->exited = true;
	if (job->ending) {
		answer(job, job->end_status);
		return;
	}

	if (int status = setup_failure(job); status != 0) {
		rpc_file_exec_finish(job, status);
		return;
	}

	ustream_poll(&job->out_stream.stream);
	if (job->finished)
		return;
	ustream_poll(&job->err_stream.stream);
	on_state(job);
}

static void on_timeout(uloop_timeout *t)
{
	rpc_file_exec_job *job = job_of(t, offsetof(rpc_file_exec_job, timer));
	if (job->ending)
		answer(job, job->end_status); // the killed program is not gone yet
	else
		rpc_file_exec_finish(job, RPC_FILE_TIMEOUT);
}

static void on_release(uloop_timeout *t)
{
	rpc_file_exec_job *job = job_of(t, offsetof(rpc_file_exec_job, release));
	ustream_free(&job->out_stream.stream);
	ustream_free(&job->err_stream.stream);
	close(job->out_stream.fd.fd);
	close(job->err_stream.fd.fd);
	close(job->setup_fd);
	free(job);
}

// Everything buffered in `s` as one string field, left out when empty.
static void add_output(const char *name, ustream *s)
{
	int len = s->r.data_bytes;
	if (len <= 0)
		return;
	char *room = static_cast<char *>(blobmsg_alloc_string_buffer(&rpc_file_buf, name, unsigned(len + 1)));
	if (!room)
		return;

	int copied = 0;
	int block_len;
	char *block;
	while ((block = ustream_get_read_buf(s, &block_len)) && block_len > 0 && copied + block_len <= len) {
		memcpy(room + copied, block, size_t(block_len));
		copied += block_len;
		ustream_consume(s, block_len);
	}
	room[copied] = '\0';
	blobmsg_add_string_buffer(&rpc_file_buf);
}

static void send_result(rpc_file_exec_job *job)
{
	blob_buf_init(&rpc_file_buf, 0);
	rpc_file_add_int32("code", (job->wait_status >> 8) & 0xff);
	add_output("stdout", &job->out_stream.stream);
	add_output("stderr", &job->err_stream.stream);
	ubus_send_reply(job->bus_ctx, &job->deferred_req, rpc_file_buf.head);
	blob_buf_free(&rpc_file_buf);
}

void rpc_file_exec_finish(rpc_file_exec_job *job, int status)
{
	if (job->finished || job->ending)
		return;
	if (job->child.pending) {
		// Only the program itself, not what it started.
		kill(job->child.pid, SIGKILL);
		job->ending = true;
		job->end_status = status;
		uloop_timeout_set(&job->timer, reap_wait_ms);
		return;
	}
	answer(job, status);
}

static void answer(rpc_file_exec_job *job, int status)
{
	job->finished = true;

	uloop_timeout_cancel(&job->timer);
	uloop_process_delete(&job->child);
	if (status == RPC_FILE_OK)
		send_result(job);
	ubus_complete_deferred_request(job->bus_ctx, &job->deferred_req, status);

	job->release.cb = on_release;
	uloop_timeout_set(&job->release, 0);
}

static void bind_stream(ustream_fd *sf, int fd, void (*read_cb)(ustream *, int), void (*state_cb)(ustream *))
{
	sf->stream.string_data = true;
	sf->stream.r.buffer_len = stream_buffer_data + 1;
	sf->stream.r.max_buffers = stream_max_buffers;
	sf->stream.notify_read = read_cb;
	sf->stream.notify_state = state_cb;
	ustream_fd_init(sf, fd);
}

static void close_pipe(int fds[2])
{
	close(fds[0]);
	close(fds[1]);
}

// The parent's side once the child runs: watch it, time it, defer the call.
static void follow_child(rpc_file_exec_job *job, pid_t pid, const rpc_file_child_fds &fds, int setup_fd,
                         ubus_context *ctx, ubus_request_data *req)
{
	memset(job, 0, sizeof(*job));
	job->setup_fd = setup_fd;
	fcntl(setup_fd, F_SETFL, O_NONBLOCK);
	bind_stream(&job->out_stream, fds.out[0], out_read, out_state);
	bind_stream(&job->err_stream, fds.err[0], err_read, err_state);

	job->child.pid = pid;
	job->child.cb = on_child_exit;
	uloop_process_add(&job->child);

	job->timer.cb = on_timeout;
	uloop_timeout_set(&job->timer, *rpc_file_ops->exec_timeout);

	close(fds.out[1]);
	close(fds.err[1]);
	close(fds.setup);

	job->bus_ctx = ctx;
	ubus_defer_request(ctx, req, &job->deferred_req);
	job->deferred = true;
	on_read(job, &job->out_stream.stream);
	on_read(job, &job->err_stream.stream);
}

int rpc_file_exec_start(ubus_context *ctx, ubus_request_data *req, const char *program, blob_attr *params,
                        blob_attr *env)
{
	auto *job = static_cast<rpc_file_exec_job *>(calloc(1, sizeof(rpc_file_exec_job)));
	if (!job)
		return RPC_FILE_UNKNOWN_ERROR;

	rpc_file_child_fds fds;
	int setup[2];
	if (pipe2(fds.out, O_CLOEXEC) != 0) {
		int err = errno;
		free(job);
		return rpc_file_status_of(err);
	}
	if (pipe2(fds.err, O_CLOEXEC) != 0) {
		int err = errno;
		close_pipe(fds.out);
		free(job);
		return rpc_file_status_of(err);
	}
	if (pipe2(setup, O_CLOEXEC) != 0) {
		int err = errno;
		close_pipe(fds.err);
		close_pipe(fds.out);
		free(job);
		return rpc_file_status_of(err);
	}
	fds.setup = setup[1];

	pid_t pid = fork();
	if (pid < 0) {
		int err = errno;
		close_pipe(setup);
		close_pipe(fds.err);
		close_pipe(fds.out);
		free(job);
		return rpc_file_status_of(err);
	}
	if (pid == 0) {
		close(setup[0]);
		rpc_file_exec_child(program, params, env, fds);
	}

	follow_child(job, pid, fds, setup[0], ctx, req);
	return RPC_FILE_OK;
}
