// The in-memory model: packages, sections, options and list items as the
// plain records of the public header, kept in order by their intrusive
// lists and found by name through a hash index per package and section.
#pragma once

#include "uci.h"

#include <string_view>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// Each returns nullptr only when memory runs out.
uci_package *package_new(uci_context *ctx, std::string_view name);
uci_section *section_append(uci_package *p, std::string_view name, std::string_view type, bool anonymous);
uci_option *option_set_string(uci_section *s, std::string_view name, std::string_view value);
uci_option *option_append_item(uci_section *s, std::string_view name, std::string_view value);
bool section_set_type(uci_section *s, std::string_view type);

// Unlink from the parent and free, children first.
void package_free(uci_package *p);
void section_free(uci_section *s);
void option_free(uci_option *o);

uci_section *section_find(const uci_package *p, std::string_view name);
uci_option *option_find(const uci_section *s, std::string_view name);

// The index-th section of that type (any type when type is empty); a
// negative index counts from the end.
uci_section *section_at(const uci_package *p, std::string_view type, long index);
// The position of s among the sections of its type, for @type[n] display.
long section_position(const uci_section *s);

void delta_list_free(list_head *head);
char *copy_string(std::string_view text);

} // namespace uci_core
