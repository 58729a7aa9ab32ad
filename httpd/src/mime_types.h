// Content types of static files, by file name extension.
#pragma once

#include <string_view>

// "application/octet-stream" for an unknown extension.
const char *mime_type_of(std::string_view path);
