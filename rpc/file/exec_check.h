// What an exec call must pass before anything runs: the command-line form
// of the access check and the refusal of loader variables in `env`.
#pragma once

#include <cstddef>

struct blob_attr;

// Size of the command-line buffer, terminating NUL included.
constexpr size_t rpc_file_cmdline_size = 1024;
// Most parameters a checked command line may hold.
constexpr int rpc_file_cmdline_max_params = 255;

// Writes "<program> <param> <param>..." from the string elements of the
// array `params` into `line`. False when the line would not fit or would
// hold more than rpc_file_cmdline_max_params parameters.
bool rpc_file_build_cmdline(const char *program, const blob_attr *params, char (&line)[rpc_file_cmdline_size]);

// True for variables that change what the dynamic loader or the C library
// loads or reads, which a caller must not set for a program run as root.
bool rpc_file_env_name_refused(const char *name);

// True when a string member of the table `env` names a refused variable.
bool rpc_file_env_refused(const blob_attr *env);
