// Staged changes on disk. One record a line, a keyword and its fields,
// each field written as " <length>:<bytes>" so that any value, newlines
// included, travels unchanged and a record cut short is recognisable:
//
//	add 9:cfg02a1b3 6:device
//	set 3:lan 5:proto 6:static
//	set 3:lan 9:interface
//	list 9:cfg02a1b3 5:ports 4:eth0
//	del 3:lan 7:ip6addr
//	del 3:wan
//	commit 16:<hash of the file the records before produced>
//
// A commit appends its marker before it renames the new file into place
// and removes the delta file after. Killed in between, the records before
// a marker whose hash matches the package file are already in that file
// and are skipped instead of being applied a second time.
#pragma once

#include "uci.h"

#include <string>
#include <string_view>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

uci_delta *delta_new(uci_command cmd, std::string_view section, const char *option, const char *value);
void append_delta_record(std::string &out, const uci_delta *d);
std::string commit_marker(unsigned long long file_hash);

// Reads the records into out. Records up to the last marker matching the
// package file's hash are dropped; a record cut short at the very end (an
// interrupted append) is ignored. *count is the number of records kept.
int parse_delta_file(uci_context *ctx, std::string_view text, const std::string &path, unsigned long long file_hash,
                     list_head *out, int *count);
// Whether the staged changes hold a commit marker, so that the caller
// needs the file's hash at all.
bool has_commit_marker(std::string_view text);

// Applies a record to the model; a record whose section or option no
// longer exists changes nothing. False only when memory ran out.
bool apply_delta(uci_package *p, const uci_delta *d);

} // namespace uci_core
