// The interface between rpcd and the plug-ins it loads from /usr/lib/rpcd.
//
// A plug-in is a shared object that exports one data symbol, `rpc_plugin`,
// a record of this file's `rpc_plugin` type. rpcd opens the object with lazy
// binding, looks the symbol up, links the record into its list of plug-ins
// and calls `init` with its operations record and its bus connection. The
// record and the operations record are plain and their field order is fixed:
// plug-ins built apart from the daemon rely on it.
//
// Defining the record in a plug-in (C++):
//
//	static int my_init(const rpc_plugin_ops *ops, ubus_context *ctx);
//	extern "C" {
//	RPC_PLUGIN_EXPORT struct rpc_plugin rpc_plugin = {{nullptr, nullptr}, my_init};
//	}
//
// The variable hides the type's plain name inside that file, so the plug-in
// names the type `struct rpc_plugin` afterwards.
#pragma once

#include <cstddef>

struct ubus_context;
struct ubus_request_data;

#define RPC_PLUGIN_SYMBOL "rpc_plugin"
#define RPC_PLUGIN_EXPORT __attribute__((visibility("default")))

// Two pointers, next and previous; zero until rpcd links the record.
struct rpc_plugin_link {
	rpc_plugin_link *next;
	rpc_plugin_link *prev;
};

// Run with the id of a session that was just created or is about to be
// destroyed. Registered through slots 1 and 2; the record must outlive the
// daemon's use of it (plug-ins are never unloaded, so static storage does).
struct rpc_session_cb {
	rpc_plugin_link list;
	void (*cb)(const char *session_id, void *priv);
	void *priv;
};

// Called once the program started through slot 3 has ended. `exit_code` is
// its exit status (or 128 + signal), `output` everything it wrote to its
// standard output. The callback may send reply data on `req`; the bus status
// it returns completes the deferred request. When the program ran longer than
// the execution time-out it is killed and the callback is not run: the request
// completes with status 7 (timed out).
typedef int (*rpc_exec_done_cb)(ubus_context *ctx, ubus_request_data *req, int exit_code, const char *output,
                                size_t output_len, void *priv);

struct rpc_plugin_ops {
	// Slot 0: true when the session `session_id` exists and one of its
	// access-control entries of `scope` matches `object` and `function`.
	// Finding the session restarts its idle timer.
	bool (*session_access)(const char *session_id, const char *scope, const char *object, const char *function);

	// Slot 1: run `cb` whenever a session is created. 0 or negative errno.
	int (*session_create_cb)(rpc_session_cb *cb);

	// Slot 2: run `cb` whenever a session is destroyed or expires.
	int (*session_destroy_cb)(rpc_session_cb *cb);

	// Slot 3: runs `argv` (argv[0] is the program path, null-terminated
	// vector) as a child of the daemon, feeds it `input` on its standard
	// input, defers `req` and completes it from `done`. Returns 0 when the
	// program was started (the request is then deferred), else a bus status
	// to answer at once: a program that cannot be started is handed to
	// `done` at once, as one that exited with 127 and wrote nothing, and
	// its status is returned.
	int (*exec)(const char *const *argv, const char *input, size_t input_len, rpc_exec_done_cb done, void *priv,
	            ubus_context *ctx, ubus_request_data *req);

	// Slot 4: the command time-out in milliseconds, read at each use.
	int *exec_timeout;
};

// The record every plug-in exports as `rpc_plugin`.
struct rpc_plugin {
	rpc_plugin_link list;
	int (*init)(const rpc_plugin_ops *ops, ubus_context *ctx);
};
