// The header block a CGI program prints before its body: "Name: value"
// lines ended by CRLF or LF, then an empty line. "Status:" sets the
// response's status and is not passed on; "Location:" without a status
// makes it a redirect (302); every other line is passed to the client.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Longest header block taken from a CGI program.
constexpr size_t cgi_max_header = 16384;

struct cgi_header {
	int status = 200;
	std::string reason; // empty: the standard text of the status
	std::vector<std::pair<std::string, std::string>> headers;
	bool has_content_length = false;
};

// Offset just past the empty line that ends the block, or 0 when it has not
// all arrived yet.
size_t cgi_header_end(std::string_view buf);

// Parses a complete block; false when a line is not a header or the
// status is not a three-digit number from 100 to 599.
bool cgi_parse_header(std::string_view block, cgi_header &out);
