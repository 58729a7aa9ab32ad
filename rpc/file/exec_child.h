// The child's side of exec, between fork and execv.
#pragma once

struct blob_attr;

// Descriptors the child starts from: both ends of the two output pipes and
// the write end of the set-up report pipe (close-on-exec).
struct rpc_file_child_fds {
	int out[2];
	int err[2];
	int setup;
};

// Sets the child up and executes `program`. Never returns: a failure is
// written as a bus status (an int) to fds.setup and ends the child.
[[noreturn]] void rpc_file_exec_child(const char *program, blob_attr *params, blob_attr *env,
                                      const rpc_file_child_fds &fds);
