// Reads the text of a package file into the model.
#pragma once

#include "uci.h"

#include <string>
#include <string_view>

// On a syntax error returns UCI_ERR_PARSE with the file and line in the
// context's detail; the package then holds what came before the error.
int parse_package(uci_context *ctx, uci_package *p, std::string_view text, const std::string &path);
