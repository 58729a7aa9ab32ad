/*
 * Finds the end of an HTTP request head and breaks the head into an http_request, refusing
 * malformed input with a status code. Once http_head_end gives an offset, that much of the buffer
 * goes to http_parse_head, which runs the request line through parse_request_line and the header
 * lines through parse_header_line. These helpers return 0 or the HTTP status of the refusal, and
 * the first non-zero value ends the parse, which can leave req partly filled.
 */
#include "request_parser.h"

#include <strings.h>

#include "url_path.h"

namespace
{

bool is_tchar(char c)
{
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
		return true;
	switch (c) {
	case '!':
	case '#':
	case '$':
	case '%':
	case '&':
	case '\'':
	case '*':
	case '+':
	case '-':
	case '.':
	case '^':
	case '_':
	case '`':
	case '|':
	case '~':
		return true;
	default:
		return false;
	}
}

bool is_token(std::string_view s)
{
	if (s.empty())
		return false;
	for (char c : s)
		if (!is_tchar(c))
			return false;
	return true;
}

std::string_view trim(std::string_view s)
{
	while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
		s.remove_prefix(1);
	while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
		s.remove_suffix(1);
	return s;
}

// The next line of the head without its line end; advances pos.
std::string_view next_line(std::string_view head, size_t &pos)
{
	// The last line may lack a line end; pos then lands one past the end of head. Callers
	// therefore compare pos with head.size() before asking for another line, as substr throws on
	// an offset beyond the end.
	size_t end = head.find('\n', pos);
	if (end == std::string_view::npos)
		end = head.size();
	std::string_view line = head.substr(pos, end - pos);
	pos = end + 1;
	if (!line.empty() && line.back() == '\r')
		line.remove_suffix(1);
	return line;
}

bool has_token(std::string_view list, std::string_view token)
{
	size_t pos = 0;
	while (pos <= list.size()) {
		size_t end = list.find(',', pos);
		if (end == std::string_view::npos)
			end = list.size();
		std::string_view item = trim(list.substr(pos, end - pos));
		if (item.size() == token.size() && strncasecmp(item.data(), token.data(), token.size()) == 0)
			return true;
		pos = end + 1;
	}
	return false;
}

int parse_version(std::string_view v, int &minor)
{
	// "HTTP/2.0" has the right shape and gets 505, while "HTTP/1" is malformed and gets 400.
	if (v.size() != 8 || v.substr(0, 5) != "HTTP/" || v[6] != '.' || v[5] < '0' || v[5] > '9' || v[7] < '0' ||
	    v[7] > '9')
		return 400;
	if (v[5] != '1' || (v[7] != '0' && v[7] != '1'))
		return 505;
	minor = v[7] - '0';
	return 0;
}

int parse_request_line(std::string_view line, http_request &req)
{
	size_t sp1 = line.find(' ');
	if (sp1 == std::string_view::npos)
		return 400;
	size_t sp2 = line.find(' ', sp1 + 1);
	if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
		return 400;
	std::string_view method = line.substr(0, sp1);
	std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
	if (!is_token(method) || target.empty() || target[0] != '/')
		return 400;
	for (char c : target)
		if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
			return 400;
	if (int rc = parse_version(line.substr(sp2 + 1), req.minor_version); rc)
		return rc;
	req.method.assign(method);
	req.target.assign(target);
	// The query is cut off before decoding, so an encoded "%3F" stays part of the path. Without a
	// "?" q is npos and substr takes the whole target.
	size_t q = target.find('?');
	std::string decoded;
	if (!url_decode(target.substr(0, q), decoded) || !canonical_path(decoded, req.path))
		return 400;
	req.query.assign(q == std::string_view::npos ? std::string_view() : target.substr(q + 1));
	return 0;
}

int parse_content_length(std::string_view value, http_request &req, bool &seen)
{
	// Fifteen digits at most stay far below the limit of unsigned long long, so the sum cannot
	// wrap.
	if (value.empty() || value.size() > 15)
		return 400;
	unsigned long long n = 0;
	for (char c : value) {
		if (c < '0' || c > '9')
			return 400;
		n = n * 10 + static_cast<unsigned>(c - '0');
	}
	// Two lengths that disagree leave the end of the body open to doubt.
	if (seen && n != req.content_length)
		return 400;
	seen = true;
	req.content_length = n;
	return 0;
}

int parse_header_line(std::string_view line, http_request &req, bool &length_seen)
{
	size_t colon = line.find(':');
	if (colon == std::string_view::npos)
		return 400;
	std::string_view name = line.substr(0, colon);
	std::string_view value = trim(line.substr(colon + 1));
	// The name is not trimmed, so a space before the colon, as in "Host : a", is refused here.
	if (!is_token(name))
		return 400;
	for (char c : value)
		if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f)
			return 400;
	// strncasecmp runs over the length of name only, so a mere beginning such as "Transfer" would
	// match; the size test rules that out.
	if (strncasecmp(name.data(), "Transfer-Encoding", name.size()) == 0 && name.size() == 17)
		return 501;
	if (strncasecmp(name.data(), "Content-Length", name.size()) == 0 && name.size() == 14)
		if (int rc = parse_content_length(value, req, length_seen); rc)
			return rc;
	req.headers.emplace_back(std::string(name), std::string(value));
	return 0;
}

} // namespace

const std::string *http_request::header(std::string_view name) const
{
	// The returned pointer refers into headers and is good only until that vector changes.
	for (auto &h : headers)
		if (h.first.size() == name.size() && strncasecmp(h.first.data(), name.data(), name.size()) == 0)
			return &h.second;
	return nullptr;
}

size_t http_head_end(std::string_view buf)
{
	// An empty line shows as a line feed followed by another one or by CRLF. In "GET /
	// HTTP/1.1\r\n\r\n" the first line feed is at 15 and the result is 18.
	for (size_t pos = buf.find('\n'); pos != std::string_view::npos; pos = buf.find('\n', pos + 1)) {
		if (pos + 1 < buf.size() && buf[pos + 1] == '\n')
			return pos + 2;
		if (pos + 2 < buf.size() && buf[pos + 1] == '\r' && buf[pos + 2] == '\n')
			return pos + 3;
	}
	return 0;
}

int http_parse_head(std::string_view head, http_request &req)
{
	req = http_request{};
	size_t pos = 0;
	// Empty lines before a request line are tolerated, as some clients
	// send a stray CRLF after a body.
	std::string_view line;
	do {
		if (pos >= head.size())
			return 400;
		line = next_line(head, pos);
	} while (line.empty());
	if (int rc = parse_request_line(line, req); rc)
		return rc;
	bool length_seen = false;
	while (pos < head.size()) {
		line = next_line(head, pos);
		if (line.empty())
			break;
		// Folded continuation lines are obsolete and a classic way to
		// smuggle headers past a proxy.
		if (line[0] == ' ' || line[0] == '\t')
			return 400;
		if (int rc = parse_header_line(line, req, length_seen); rc)
			return rc;
	}
	// HTTP/1.1 connections persist unless the client says close, 1.0 ones only when it asks for
	// keep-alive.
	const std::string *conn = req.header("Connection");
	if (req.minor_version >= 1)
		req.keep_alive = !(conn && has_token(*conn, "close"));
	else
		req.keep_alive = conn && has_token(*conn, "keep-alive");
	return 0;
}
