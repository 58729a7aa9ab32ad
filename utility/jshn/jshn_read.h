#pragma once

#include <string>
#include <string_view>

// Turns JSON text into the shell commands that rebuild it as a document of
// jshn.sh under the variable prefix. The commands start with json_init, so
// evaluating them replaces the caller's document; nothing is produced when
// the text is not one JSON object, which leaves the document untouched.
// Returns 0, or -EINVAL for text that is not a JSON object.
int jshn_read(std::string_view text, std::string_view prefix, std::string &commands);
