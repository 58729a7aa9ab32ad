/*
 * Finds where a CGI program's header block ends and splits the block into a status and a header
 * list. cgi_header_end has to come first, since cgi_parse_header takes the end of its input as the
 * end of the last line and could accept one that was cut short. Parsing goes line by line and
 * gives up at the first bad line, which can leave the result partly filled.
 */
#include "cgi_header.h"

#include <strings.h>

#include <cstring>

#include "request_parser.h"

namespace
{

bool name_is(std::string_view name, const char *want)
{
	// A string_view need not end in a NUL, so the lengths are compared first and then bound the
	// comparison.
	return name.size() == strlen(want) && strncasecmp(name.data(), want, name.size()) == 0;
}

std::string_view trim(std::string_view s)
{
	while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
		s.remove_prefix(1);
	while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
		s.remove_suffix(1);
	return s;
}

bool parse_status(std::string_view value, cgi_header &out)
{
	if (value.size() < 3)
		return false;
	int code = 0;
	for (int i = 0; i < 3; i++) {
		if (value[i] < '0' || value[i] > '9')
			return false;
		code = code * 10 + (value[i] - '0');
	}
	// "404 Not Found" gives 404 and "Not Found"; "2000" fails because its fourth character is not
	// a space.
	if (code < 100 || code > 599 || (value.size() > 3 && value[3] != ' '))
		return false;
	out.status = code;
	out.reason.assign(trim(value.substr(3)));
	return true;
}

bool valid_name(std::string_view name)
{
	if (name.empty())
		return false;
	for (char c : name)
		if (c <= ' ' || c == ':' || c == 0x7f)
			return false;
	return true;
}

} // namespace

size_t cgi_header_end(std::string_view buf)
{
	// A program that prints no header at all starts with the empty line.
	if (buf.starts_with("\n"))
		return 1;
	if (buf.starts_with("\r\n"))
		return 2;
	return http_head_end(buf);
}

bool cgi_parse_header(std::string_view block, cgi_header &out)
{
	out = cgi_header{};
	bool status_seen = false, location_seen = false;
	size_t pos = 0;
	while (pos < block.size()) {
		size_t end = block.find('\n', pos);
		if (end == std::string_view::npos)
			end = block.size();
		std::string_view line = block.substr(pos, end - pos);
		pos = end + 1;
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		if (line.empty())
			break;
		size_t colon = line.find(':');
		if (colon == std::string_view::npos)
			return false;
		std::string_view name = line.substr(0, colon), value = trim(line.substr(colon + 1));
		if (!valid_name(name))
			return false;
		for (char c : value)
			if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f)
				return false;
		if (name_is(name, "Status")) {
			if (!parse_status(value, out))
				return false;
			status_seen = true;
			continue;
		}
		location_seen |= name_is(name, "Location");
		out.has_content_length |= name_is(name, "Content-Length");
		out.headers.emplace_back(std::string(name), std::string(value));
	}
	// Decided after the loop so that Status and Location may come in either order; an explicit
	// status wins, even 200.
	if (location_seen && !status_seen)
		out.status = 302;
	return true;
}
