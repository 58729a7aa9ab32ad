// Whole-file reads and writes that survive short counts and signals.
#pragma once

#include <string>
#include <string_view>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// 0 or -errno.
int read_whole(int fd, std::string &out);
int write_whole(int fd, std::string_view data);
std::string errno_text(int negative_errno);

} // namespace uci_core
