// Finding the program that an exec call names.
#pragma once

#include <cstddef>

// Size of the candidate buffer, terminating NUL included.
constexpr size_t rpc_file_candidate_size = 4096;

// The program path for `command`: the command itself when it names a
// regular file, otherwise the first "<entry>/<command>" that does, for the
// ":"-separated entries of `search_path` (the default list when it is
// none). Candidates are written into `candidate`; entries stop being tried
// from the first whose candidate would not fit. None when nothing is found.
const char *rpc_file_find_program(const char *command, const char *search_path,
                                  char (&candidate)[rpc_file_candidate_size]);
