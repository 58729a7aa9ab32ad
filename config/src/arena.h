// The memory of one loaded package: every section, option, item and name
// comes from the package's arena and goes back with it in one piece. A
// package file of tens of thousands of options is then a handful of
// allocations instead of a hundred thousand, and unloading it costs
// nothing per element. What a change replaces stays in the arena until
// the package is unloaded or loaded again.
#pragma once

#include <cstddef>
#include <string_view>

struct uci_arena;

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

uci_arena *arena_new();
void arena_free(uci_arena *arena);
// Zeroed memory aligned for any record; nullptr when memory runs out.
void *arena_alloc(uci_arena *arena, size_t size);
char *arena_copy(uci_arena *arena, std::string_view text);

// The package file's text, read into the arena, can lend its bytes: a
// name or value the parser has ended with a NUL inside that text is used
// where it lies instead of being copied.
void arena_set_source(uci_arena *arena, const char *text, size_t size);
char *arena_keep(uci_arena *arena, std::string_view text);

} // namespace uci_core
