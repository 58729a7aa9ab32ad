// Request heads and CGI header blocks from arbitrary bytes: the parsers
// must neither crash nor hand out a path outside the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cgi_header.h"
#include "request_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string_view in(reinterpret_cast<const char *>(data), size);
	size_t end = http_head_end(in);
	http_request req;
	if (end && http_parse_head(in.substr(0, end), req) == 0) {
		if (req.path.empty() || req.path[0] != '/' || req.path.find("/../") != std::string::npos ||
		    req.path.ends_with("/..") || req.path.find('\0') != std::string::npos)
			abort();
	}
	cgi_header h;
	size_t cend = cgi_header_end(in);
	if (cend && cgi_parse_header(in.substr(0, cend), h) && (h.status < 100 || h.status > 599))
		abort();
	return 0;
}
