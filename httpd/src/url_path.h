// The path part of a request target, turned into a path the server can
// look up: percent escapes decoded, then "." and ".." segments and doubled
// slashes resolved lexically. A path that would climb above the root is
// refused rather than clamped, so no spelling of a URL reaches outside the
// document root.
#pragma once

#include <string>
#include <string_view>

// Decodes %XX escapes. False for a malformed escape or an escaped NUL,
// which no file name can hold.
bool url_decode(std::string_view in, std::string &out);

// Canonical form of an absolute decoded path: starts with "/", no empty,
// "." or ".." segments, a trailing "/" kept when the input had one (it
// names a directory). False when the path does not start with "/" or a
// ".." climbs above the root.
bool canonical_path(std::string_view path, std::string &out);
