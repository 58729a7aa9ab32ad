/*
 * Decoding and resolving are separate passes: url_decode turns escaped dots and slashes into plain
 * ones, which canonical_path then splits and resolves with a stack of segments. Both clear out
 * while their input is still needed, so out must not be the string the input views.
 */
#include "url_path.h"

#include <vector>

namespace
{

int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} // namespace

bool url_decode(std::string_view in, std::string &out)
{
	out.clear();
	out.reserve(in.size());
	for (size_t i = 0; i < in.size(); i++) {
		if (in[i] != '%') {
			out += in[i];
			continue;
		}
		// In "/a%2" the percent sign is at 2, and 2 + 2 reaches the size 4, so a digit is lacking.
		if (i + 2 >= in.size())
			return false;
		int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
		if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
			return false;
		out += static_cast<char>(hi * 16 + lo);
		i += 2;
	}
	return true;
}

bool canonical_path(std::string_view path, std::string &out)
{
	if (path.empty() || path[0] != '/')
		return false;
	std::vector<std::string_view> segments;
	size_t pos = 0;
	while (pos < path.size()) {
		size_t end = path.find('/', pos);
		if (end == std::string_view::npos)
			end = path.size();
		std::string_view seg = path.substr(pos, end - pos);
		if (seg == "..") {
			if (segments.empty())
				return false;
			segments.pop_back();
		} else if (!seg.empty() && seg != ".") {
			segments.push_back(seg);
		}
		pos = end + 1;
	}
	// "/a/." and "/a/.." name directories just as "/a/" does.
	bool dir = path.back() == '/' || path.ends_with("/.") || path.ends_with("/..");
	out.clear();
	out.push_back('/');
	for (size_t i = 0; i < segments.size(); i++) {
		if (i)
			out += '/';
		out += segments[i];
	}
	// With no segments left the leading slash is the whole path, so "/a/.." gives "/" and not
	// "//".
	if (dir && !segments.empty())
		out += '/';
	return true;
}
