// One parsed HTTP request head.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct http_request {
	std::string method;
	std::string target;                                       // as sent, for REQUEST_URI
	std::string path;                                         // decoded and canonical (see url_path.h)
	std::string query;                                        // after the "?", undecoded
	int minor_version = 1;                                    // HTTP/1.<minor>
	std::vector<std::pair<std::string, std::string>> headers; // in order, names as sent
	unsigned long long content_length = 0;
	bool keep_alive = false;

	// The value of the first header of that name (compared without case), or nullptr.
	const std::string *header(std::string_view name) const;
};
