#pragma once

#include <string>
#include <string_view>

// The shell keeps a document in plain variables, so every member name has to
// become part of a variable name. Each byte other than an ASCII letter or
// digit becomes "_" (byte by byte, as ash's pattern substitution sees it);
// the empty name becomes "_" as well, so that it can stand in a blank-separated
// key list.
std::string jshn_key(std::string_view name);

// True when text may be used as the variable prefix of a namespace.
bool jshn_valid_prefix(std::string_view prefix);

// Single-quoted shell word whose value is exactly text.
std::string jshn_shell_quote(std::string_view text);
