// A job ends exactly once, on the first of: the program done (exit seen and
// both outputs at their end), a full output stream or the time-out. A
// program that cannot be started (the exec failing, among others) has no
// job: spawn reports it before anything is deferred, and the call is
// answered at once with the status of its error.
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

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>

#include <blobmsg.h>
#include <message_buf.h>
#include <rpcd/plugin.h>
#include <spawn.h>

#include "bus_status.h"
#include "errno_status.h"
#include "exec_args.h"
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

static bool program_done(rpc_file_exec_job *job)
{
	return job->exited && job->out_stream.stream()->eof && job->err_stream.stream()->eof;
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

static void answer(rpc_file_exec_job *job, int status);

rpc_file_exec_job::~rpc_file_exec_job()
{
	out_stream.close();
	err_stream.close();
	out_fd.reset();
	err_fd.reset();
}

void rpc_file_exec_job::on_out_read(int)
{
	on_read(this, out_stream.stream());
}

void rpc_file_exec_job::on_err_read(int)
{
	on_read(this, err_stream.stream());
}

void rpc_file_exec_job::on_stream_state()
{
	if (job_open(this) && program_done(this))
		rpc_file_exec_finish(this, RPC_FILE_OK);
}

void rpc_file_exec_job::on_exit(int status)
{
	wait_status = status;
	exited = true;
	if (ending) {
		answer(this, end_status);
		return;
	}
	ustream_poll(out_stream.stream());
	if (finished)
		return;
	ustream_poll(err_stream.stream());
	on_stream_state();
}

void rpc_file_exec_job::on_timeout()
{
	if (ending)
		answer(this, end_status); // the killed program is not gone yet
	else
		rpc_file_exec_finish(this, RPC_FILE_TIMEOUT);
}

void rpc_file_exec_job::on_release()
{
	delete this;
}

// Everything buffered in `s` as one string field, left out when empty.
static void add_output(message_buf &reply, const char *name, ustream *s)
{
	int len = s->r.data_bytes;
	if (len <= 0)
		return;
	char *room = static_cast<char *>(blobmsg_alloc_string_buffer(reply.get(), name, unsigned(len + 1)));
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
	blobmsg_add_string_buffer(reply.get());
}

static void send_result(rpc_file_exec_job *job)
{
	message_buf reply;
	if (reply.status() < 0)
		return;
	rpc_file_add_int32(reply, "code", (job->wait_status >> 8) & 0xff);
	add_output(reply, "stdout", job->out_stream.stream());
	add_output(reply, "stderr", job->err_stream.stream());
	ubus_send_reply(job->bus_ctx, &job->deferred_req, reply.head());
}

void rpc_file_exec_finish(rpc_file_exec_job *job, int status)
{
	if (job->finished || job->ending)
		return;
	if (job->child.pending()) {
		// Only the program itself, not what it started.
		kill(job->child.pid(), SIGKILL);
		job->ending = true;
		job->end_status = status;
		job->timer.set(reap_wait_ms);
		return;
	}
	answer(job, status);
}

static void answer(rpc_file_exec_job *job, int status)
{
	job->finished = true;

	job->timer.cancel();
	job->child.stop();
	if (status == RPC_FILE_OK)
		send_result(job);
	ubus_complete_deferred_request(job->bus_ctx, &job->deferred_req, status);

	job->release.set(0);
}

static void bind_stream(fd_stream<rpc_file_exec_job> &stream, int fd)
{
	ustream *s = stream.stream();
	s->string_data = true;
	s->r.buffer_len = stream_buffer_data + 1;
	s->r.max_buffers = stream_max_buffers;
	stream.open(fd);
}

// The parent's side once the child runs: watch it, time it, defer the call.
static void follow_child(rpc_file_exec_job *job, spawned &child, ubus_context *ctx, ubus_request_data *req)
{
	job->out_fd = std::move(child.out);
	job->err_fd = std::move(child.err);
	bind_stream(job->out_stream, job->out_fd.get());
	bind_stream(job->err_stream, job->err_fd.get());

	job->child.watch(child.pid);
	job->timer.set(*rpc_file_ops->exec_timeout);

	job->bus_ctx = ctx;
	ubus_defer_request(ctx, req, &job->deferred_req);
	job->deferred = true;
	on_read(job, job->out_stream.stream());
	on_read(job, job->err_stream.stream());
}

// Starts the program: /dev/null in, both outputs to pipes, the daemon's
// signal mask and ignored SIGPIPE kept. 0 or the bus status of the failure.
static int start_program(const char *program, blob_attr *params, blob_attr *env, spawned &child)
{
	rpc_file_argv argv;
	if (!rpc_file_build_argv(program, params, argv))
		return RPC_FILE_INVALID_ARGUMENT;

	// Opened here rather than by spawn: a missing /dev/null answers
	// "Unknown error" whatever its errno, as it always has.
	unique_fd null_fd(open("/dev/null", O_RDWR | O_CLOEXEC));
	if (!null_fd)
		return RPC_FILE_UNKNOWN_ERROR;

	spawn_options opt;
	opt.in = spawn_stdio::use(null_fd.get());
	opt.out = spawn_stdio::pipe();
	opt.err = spawn_stdio::pipe();
	opt.signals = spawn_signals::inherit;
	try {
		opt.env = rpc_file_env_entries(env);
		if (int rc = spawn(argv, opt, child); rc < 0)
			return rpc_file_status_of(-rc);
	} catch (const std::bad_alloc &) {
		return RPC_FILE_UNKNOWN_ERROR;
	}
	return RPC_FILE_OK;
}

int rpc_file_exec_start(ubus_context *ctx, ubus_request_data *req, const char *program, blob_attr *params,
                        blob_attr *env)
{
	std::unique_ptr<rpc_file_exec_job> job(new (std::nothrow) rpc_file_exec_job);
	if (!job)
		return RPC_FILE_UNKNOWN_ERROR;

	spawned child;
	if (int status = start_program(program, params, env, child); status != RPC_FILE_OK)
		return status;

	follow_child(job.release(), child, ctx, req);
	return RPC_FILE_OK;
}
