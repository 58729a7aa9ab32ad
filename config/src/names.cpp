/*
 * Checks names against fixed ASCII alphabets, hashes text in eight-byte words, and builds names
 * for anonymous sections. The hasher carries an unfinished word from one update to the next, so
 * the way a text is split does not change its value. anonymous_name joins the package's section
 * count with the low 16 bits of the type's hash, then counts those bits up until section_find
 * reports the name free.
 */
#include "names.h"
#include "model.h"

#include <cstdio>
#include <cstring>

using namespace uci_core;

static bool is_name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool uci_core::valid_name(std::string_view name)
{
	if (name.empty())
		return false;
	for (char c : name)
		if (!is_name_char(c))
			return false;
	return true;
}

bool uci_core::valid_type(std::string_view type)
{
	if (type.empty())
		return false;
	for (char c : type)
		if (!is_name_char(c) && c != '-')
			return false;
	return true;
}

bool uci_core::valid_package_name(std::string_view name)
{
	return valid_type(name);
}

// Eight bytes a step, the bytes short of a step kept for the next piece.
void uci_core::text_hasher::update(std::string_view data)
{
	total_ += data.size();
	// With 5 bytes kept from before, this takes 3 more to fill the word; if data runs out first,
	// the loops below find nothing to do.
	while (tail_len_ && tail_len_ < 8 && !data.empty()) {
		tail_[tail_len_++] = static_cast<unsigned char>(data[0]);
		data.remove_prefix(1);
	}
	if (tail_len_ == 8) {
		unsigned long long w;
		memcpy(&w, tail_, 8);
		mix(w);
		tail_len_ = 0;
	}
	size_t i = 0;
	for (; i + 8 <= data.size(); i += 8) {
		unsigned long long w;
		memcpy(&w, data.data() + i, 8);
		mix(w);
	}
	for (; i < data.size(); i++)
		tail_[tail_len_++] = static_cast<unsigned char>(data[i]);
}

unsigned long long uci_core::text_hasher::final() const
{
	unsigned long long h = h_;
	for (size_t i = 0; i < tail_len_; i++)
		h = (h ^ tail_[i]) * 0x100000001b3ULL;
	return h ^ total_;
}

unsigned long long uci_core::text_hash(std::string_view data)
{
	text_hasher h;
	h.update(data);
	return h.final();
}

std::string uci_core::anonymous_name(const uci_package *p, std::string_view type)
{
	// Two hex digits hold the count, so 256 sections give 00 like an empty package.
	unsigned int position = p->n_section & 0xff;
	unsigned int hash = static_cast<unsigned int>(text_hash(type)) & 0xffff;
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
