// The job that follows one program started by exec, from the fork to the
// deferred reply.
#pragma once

#include <libubus.h>
#include <uloop.h>
#include <ustream.h>

struct blob_attr;

// One record per running program; the first seven fields are the job
// proper, the rest the bookkeeping of its end.
struct rpc_file_exec_job {
	ubus_context *bus_ctx;          // borrowed from the daemon
	ubus_request_data deferred_req; // the reply and the final status go here
	uloop_timeout timer;            // the exec time-out
	uloop_process child;            // exit notification
	ustream_fd out_stream;          // standard output
	ustream_fd err_stream;          // standard error
	int wait_status;                // raw wait status, 0 until the exit

	int setup_fd;          // read end of the child's set-up report
	bool exited;           // the child has been reaped
	bool deferred;         // the request is deferred: the job may end
	bool ending;           // the child was killed; the answer awaits its reaping
	int end_status;        // the status to answer then
	bool finished;         // the caller has its answer
	uloop_timeout release; // frees the record from the loop's top level
};

// Forks `program` with the string elements of `params` as its parameters
// and the string members of `env` added to its environment, and defers
// `req` until the job ends. 0 when the program was started, else the bus
// status to answer at once.
int rpc_file_exec_start(ubus_context *ctx, ubus_request_data *req, const char *program, blob_attr *params,
                        blob_attr *env);

// Ends the job with `status` (reply data only for 0), exactly once. A
// program still running is sent SIGKILL, and the answer goes once it has
// been reaped.
void rpc_file_exec_finish(rpc_file_exec_job *job, int status);
