#include "names.h"
#include "model.h"

#include <cstdio>

static bool is_name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool valid_name(std::string_view name)
{
	if (name.empty())
		return false;
	for (char c : name)
		if (!is_name_char(c))
			return false;
	return true;
}

bool valid_type(std::string_view type)
{
	if (type.empty())
		return false;
	for (char c : type)
		if (!is_name_char(c) && c != '-')
			return false;
	return true;
}

bool valid_package_name(std::string_view name)
{
	return valid_type(name);
}

unsigned long long fnv1a(std::string_view data)
{
	unsigned long long h = 0xcbf29ce484222325ULL;
	for (unsigned char c : data) {
		h ^= c;
		h *= 0x100000001b3ULL;
	}
	return h;
}

std::string anonymous_name(const uci_package *p, std::string_view type)
{
	unsigned int position = p->n_section & 0xff;
	unsigned int hash = static_cast<unsigned int>(fnv1a(type)) & 0xffff;
	char name[16];
	for (unsigned int attempt = 0;; attempt++) {
		snprintf(name, sizeof(name), "cfg%02x%04x", position, (hash + attempt) & 0xffff);
		if (!section_find(p, name))
			return name;
		if (attempt == 0xffff) {
			position = (position + 1) & 0xff;
			attempt = 0;
		}
	}
}
