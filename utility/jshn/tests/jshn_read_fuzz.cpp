#include "jshn_read.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string commands;
	jshn_read(std::string_view(reinterpret_cast<const char *>(data), size), "p", commands);
	return 0;
}
