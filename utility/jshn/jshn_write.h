#pragma once

#include <functional>
#include <string>
#include <string_view>

// Looks up one variable of the document; nullptr when it is not set.
using jshn_lookup = std::function<const char *(const std::string &name)>;

struct jshn_write_options {
	bool indent = false;
};

// Builds the JSON text of the document whose variables (see jshn_read.cpp)
// lookup finds under the prefix, starting from the top container.
// Returns 0, or -ENOMEM.
int jshn_write(std::string_view prefix, const jshn_lookup &lookup, const jshn_write_options &opt, std::string &text);
