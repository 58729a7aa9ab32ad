// The alphabets of names, and the names given to anonymous sections.
#pragma once

#include "uci.h"

#include <string>
#include <string_view>

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// Section and option names: letters, digits and "_".
bool valid_name(std::string_view name);
// Section types may also hold "-" (bridge-vlan, wifi-iface).
bool valid_type(std::string_view type);
// Package names are file names in the configuration directory: the type
// alphabet, so never "/", "." or an empty name.
bool valid_package_name(std::string_view name);

// "cfg" and six lowercase hexadecimal digits, unique in the package. The
// name depends only on the section's position and type, so the anonymous
// sections of an unchanged file get the same names at every load and the
// staged changes that refer to them keep finding them.
std::string anonymous_name(const uci_package *p, std::string_view type);

// Tells one file text from another; fed in pieces or whole, the same text
// gives the same value.
class text_hasher
{
      public:
	void update(std::string_view data);
	unsigned long long final() const;

      private:
	void mix(unsigned long long word)
	{
		h_ = (h_ ^ word) * 0x100000001b3ULL;
		h_ ^= h_ >> 29;
	}
	unsigned long long h_ = 0xcbf29ce484222325ULL;
	unsigned long long total_ = 0;
	unsigned char tail_[8] = {};
	size_t tail_len_ = 0;
};

unsigned long long text_hash(std::string_view data);

} // namespace uci_core
