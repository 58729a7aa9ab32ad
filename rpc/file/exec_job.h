// The job that follows one program started by exec, from its start to the
// deferred reply.
#pragma once

#include <fd_stream.h>
#include <libubus.h>
#include <loop_watch.h>
#include <unique_fd.h>

struct blob_attr;

// One record per running program; the first seven fields are the job
// proper, the rest the bookkeeping of its end. Each watch and stream calls
// back into the record that holds it.
struct rpc_file_exec_job {
	using job = rpc_file_exec_job;

	ubus_context *bus_ctx = nullptr;  // borrowed from the daemon
	ubus_request_data deferred_req{}; // the reply and the final status go here
	// The exec time-out.
	timer_watch<job> timer{this, &job::on_timeout};
	// Exit notification.
	child_watch<job> child{this, &job::on_exit};
	// Standard output and standard error.
	fd_stream<job> out_stream{this, {.read = &job::on_out_read, .state = &job::on_stream_state}};
	fd_stream<job> err_stream{this, {.read = &job::on_err_read, .state = &job::on_stream_state}};
	int wait_status = 0; // raw wait status, 0 until the exit

	unique_fd out_fd, err_fd; // the read ends the streams are bound to
	bool exited = false;      // the child has been reaped
	bool deferred = false;    // the request is deferred: the job may end
	bool ending = false;      // the child was killed; the answer awaits its reaping
	int end_status = 0;       // the status to answer then
	bool finished = false;    // the caller has its answer
	// Frees the record from the loop's top level.
	timer_watch<job> release{this, &job::on_release};

	// Releases the streams, then the read ends, in this order.
	~rpc_file_exec_job();

	void on_out_read(int bytes_new);
	void on_err_read(int bytes_new);
	void on_stream_state();
	void on_exit(int status);
	void on_timeout();
	void on_release();
};

// Starts `program` with the string elements of `params` as its parameters
// and the string members of `env` added to its environment, and defers
// `req` until the job ends. 0 when the program was started, else the bus
// status to answer at once.
int rpc_file_exec_start(ubus_context *ctx, ubus_request_data *req, const char *program, blob_attr *params,
                        blob_attr *env);

// Ends the job with `status` (reply data only for 0), exactly once. A
// program still running is sent SIGKILL, and the answer goes once it has
// been reaped.
void rpc_file_exec_finish(rpc_file_exec_job *job, int status);
