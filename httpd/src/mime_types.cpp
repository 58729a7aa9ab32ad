/*
 * Picks a content type by comparing the text after the last dot of a path with a fixed table,
 * ignoring case and falling back to a generic binary type.
 */
#include "mime_types.h"

#include <strings.h>

#include <cstring>

namespace
{

struct mime_entry {
	const char *ext, *type;
};

const mime_entry mime_table[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"xml", "application/xml"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"gz", "application/gzip"},
};

} // namespace

const char *mime_type_of(std::string_view path)
{
	// For "/a.b/readme" dot is 2 and slash is 4, so the dot belongs to a directory and the file
	// has no extension.
	size_t dot = path.rfind('.');
	size_t slash = path.rfind('/');
	if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
		return "application/octet-stream";
	std::string_view ext = path.substr(dot + 1);
	// Without the length test, strncasecmp over three characters would let "htm" match "html".
	for (auto &m : mime_table)
		if (ext.size() == strlen(m.ext) && strncasecmp(ext.data(), m.ext, ext.size()) == 0)
			return m.type;
	return "application/octet-stream";
}
