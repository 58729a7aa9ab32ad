// Reads the text of a package file into the model.
#pragma once

#include "uci.h"

#include <string>
#include <string_view>

// On a syntax error returns UCI_ERR_PARSE with the file and line in the
// context's detail; the package then holds what came before the error.
// fast_lines off reads every line with the general word reader, which must
// come to the same model (the fuzzer holds the two against each other).
int parse_package(uci_context *ctx, uci_package *p, std::string_view text, const std::string &path,
                  bool fast_lines = true);
