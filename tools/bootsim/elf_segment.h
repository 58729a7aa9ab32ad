#pragma once
// The one part of a boot image that the boot monitor looks at: its first
// loadable segment, which it places at the load address and enters at its
// first byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bootsim
{

inline constexpr uint32_t load_address = 0x80060000;

struct load_segment {
	uint32_t address = 0;
	std::vector<uint8_t> bytes;
};

// 0, or -EINVAL with `why` saying what makes the file no boot image: too
// short, not ELF, not 32-bit or big-endian, not a MIPS executable, program
// headers outside the file, no loadable segment, one that is empty, reaches
// past the file's end or is not at the load address, or an entry that is not
// the segment's first byte.
int read_load_segment(const std::vector<uint8_t> &file, load_segment &out, std::string &why);

} // namespace bootsim
