#pragma once
// The one part of a boot image that the boot monitor looks at: its first
// loadable segment and where it goes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bootsim
{

struct load_segment {
	uint32_t address = 0;
	std::vector<uint8_t> bytes;
};

// 0, or -EINVAL when the file is not a 32-bit big-endian MIPS ELF executable
// with a loadable segment inside the file.
int read_load_segment(const std::vector<uint8_t> &file, load_segment &out);

} // namespace bootsim
