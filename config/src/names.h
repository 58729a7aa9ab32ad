// The alphabets of names, and the names given to anonymous sections.
#pragma once

#include "uci.h"

#include <string>
#include <string_view>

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

unsigned long long fnv1a(std::string_view data);
