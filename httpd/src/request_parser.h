// Parsing of a request head: the request line and the header lines up to
// the empty line, with CRLF or bare LF line ends.
//
// Request bodies are only taken with a Content-Length: a request naming a
// transfer coding is refused, since a body whose end this server cannot
// find would be read as the next request.
#pragma once

#include <cstddef>
#include <string_view>

#include "http_request.h"

// Longest request head accepted; a longer one is answered with 431.
constexpr size_t http_max_head = 16384;

// Offset just past the empty line that ends the head in buf, or 0 when the
// head is not complete yet.
size_t http_head_end(std::string_view buf);

// Parses a complete head (as delimited by http_head_end) into req. Returns
// 0, or the HTTP status to refuse the request with: 400 for malformed
// syntax, a bad Content-Length or a path that leaves the root, 501 for a
// transfer coding, 505 for a version other than 1.0 and 1.1.
int http_parse_head(std::string_view head, http_request &req);
