// Executable plug-ins: every executable regular file of the directory is
// asked `FILE list`, which prints a JSON object {method: {argument:
// example}} (the examples' JSON types become the argument types), and is
// published as a bus object named after the file. A call runs
// `FILE call METHOD` with the arguments as JSON on standard input; the JSON
// object it prints is the reply. A plug-in whose list fails or is not such
// an object is left out.
#pragma once

#include <json_ptr.h>

#include <string>
#include <vector>

struct ubus_context;
struct blobmsg_policy;

// The method table a `list` answer describes, or false when it is not a
// JSON object of objects.
struct rpc_exec_method_desc {
	std::string name;
	std::vector<std::pair<std::string, int>> args; // name, blobmsg type
};
bool rpc_exec_parse_list(json_object *list, std::vector<rpc_exec_method_desc> &out);

// Runs argv to completion and collects its standard output, killing it
// after timeout_ms. The exit status (rpc_exec_not_started when it cannot be
// started), or -1 when it was killed or a signal ended it.
int rpc_run_capture(const char *const *argv, int timeout_ms, std::string &output);

// Loads the plug-ins of dir; 0, or the OR of the bus statuses of those that
// failed to register.
int rpc_exec_plugins_load(ubus_context *ctx, const char *dir);
