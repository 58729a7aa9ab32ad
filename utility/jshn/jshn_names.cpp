/*
 * Turns arbitrary text into parts of shell variable names and quoted shell words, comparing ASCII
 * ranges directly so that the locale cannot change the result.
 */
#include "jshn_names.h"

static bool is_alnum(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string jshn_key(std::string_view name)
{
	if (name.empty())
		return "_";
	std::string key(name);
	for (char &c : key)
		if (!is_alnum(static_cast<unsigned char>(c)))
			c = '_';
	return key;
}

bool jshn_valid_prefix(std::string_view prefix)
{
	for (char c : prefix)
		if (!is_alnum(static_cast<unsigned char>(c)) && c != '_')
			return false;
	return prefix.empty() || !(prefix[0] >= '0' && prefix[0] <= '9');
}

std::string jshn_shell_quote(std::string_view text)
{
	std::string out = "'";
	for (char c : text) {
		// Single quotes allow no escape inside, so it's becomes 'it'\''s'.
		if (c == '\'')
			out += "'\\''";
		else
			out += c;
	}
	out += '\'';
	return out;
}
