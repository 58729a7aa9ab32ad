// The one canonical form of a package file, which reads back to the same
// model and is written again byte for byte.
#pragma once

#include "uci.h"

#include <string>
#include <string_view>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// 'text' with every single quote written as '\''.
void append_quoted(std::string &out, std::string_view text);
std::string package_text(const uci_package *p);

// The same text handed to sink in pieces of some tens of KiB, so that a
// large package is never held whole in memory a second time.
using text_sink = void (*)(void *data, std::string_view piece);
void emit_package(const uci_package *p, text_sink sink, void *data);

} // namespace uci_core
