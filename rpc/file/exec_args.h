// What the program of an exec call starts with: its argument vector and
// the variables `env` sets, taken from the call's arguments.
#pragma once

#include <string>
#include <vector>

struct blob_attr;

// Most parameters the argument vector holds.
constexpr int rpc_file_max_child_params = 253;

// The program, its parameters and the end mark.
using rpc_file_argv = const char * [rpc_file_max_child_params + 2];

// Fills `argv` with `program` and the string elements of `params` (which
// may be absent), null-terminated; the strings stay those of `params`.
// False when `params` holds more than rpc_file_max_child_params strings.
bool rpc_file_build_argv(const char *program, blob_attr *params, rpc_file_argv &argv);

// "NAME=value" for each string member of the table `env` (which may be
// absent), as setting them in order with setenv leaves them: a member
// replaces an earlier one of its name, and a member whose name setenv
// refuses (empty, or holding "=") sets nothing.
std::vector<std::string> rpc_file_env_entries(blob_attr *env);
