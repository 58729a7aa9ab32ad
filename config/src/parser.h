// Reads the text of a package file into the model.
#pragma once

#include "uci.h"

#include <string>
#include <string_view>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// On a syntax error returns UCI_ERR_PARSE with the file and line in the
// context's detail; the package then holds what came before the error.
// fast_lines off reads every line with the general word reader, which must
// come to the same model (the fuzzer holds the two against each other).
// in_place: text is the package's own buffer (see arena_set_source), NUL
// after its end, and may be written: the words of canonical lines are then
// ended with NULs where they lie and used without a copy.
int parse_package(uci_context *ctx, uci_package *p, std::string_view text, const std::string &path,
                  bool fast_lines = true, bool in_place = false);

} // namespace uci_core
