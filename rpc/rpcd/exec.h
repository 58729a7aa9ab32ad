// Programs run on behalf of bus calls: the child gets the call's input on
// its standard input, the daemon collects its standard output, and the
// deferred request is completed once the child has exited and its output
// has ended, or with "Request timed out" when it ran past the execution
// time-out (the child is then killed).
#pragma once

#include "rpcd/plugin.h"

#include <spawn.h>

// Milliseconds; set from -t at start-up.
extern int rpc_exec_timeout;

// Output beyond this is dropped: no reply could carry more.
constexpr size_t rpc_exec_max_output = 1024 * 1024;

// The exit code of a program that cannot be started (it is missing, not
// executable, or no pipe or process could be had): what a shell reports
// for a program it could not run.
constexpr int rpc_exec_not_started = 127;

// Starts a program of rpcd's: standard input as given, standard output to
// a pipe, standard error and the daemon's signal mask and ignored SIGPIPE
// kept. 0 or negative errno, as spawn.
int rpc_exec_spawn(const char *const *argv, spawn_stdio in, spawned &child);

// 0 when the program was started and the request deferred; otherwise the
// bus status to answer at once: that of `done`, run at once with
// rpc_exec_not_started and no output when the program cannot be started,
// or "Unknown error" when no job can be had or the loop cannot follow the
// program (which is then killed).
int rpc_exec(const char *const *argv, const char *input, size_t input_len, rpc_exec_done_cb done, void *priv,
             ubus_context *ctx, ubus_request_data *req);
