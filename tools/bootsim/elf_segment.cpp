/*
 * Checks that a file is a 32-bit big-endian MIPS executable and copies out the bytes and virtual
 * address of its first PT_LOAD segment. The byte readers do not check bounds, so each range is
 * tested against the file size before it is read.
 */
#include "elf_segment.h"

#include <cerrno>

namespace bootsim
{

namespace
{

uint32_t be32(const std::vector<uint8_t> &f, size_t at)
{
	return uint32_t{f[at]} << 24 | uint32_t{f[at + 1]} << 16 | uint32_t{f[at + 2]} << 8 | f[at + 3];
}

uint16_t be16(const std::vector<uint8_t> &f, size_t at)
{
	return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

constexpr uint32_t pt_load = 1;

} // namespace

int read_load_segment(const std::vector<uint8_t> &f, load_segment &out)
{
	if (f.size() < 52 || f[0] != 0x7f || f[1] != 'E' || f[2] != 'L' || f[3] != 'F' || f[4] != 1 || f[5] != 2)
		return -EINVAL;
	if (be16(f, 16) != 2 || be16(f, 18) != 8)
		return -EINVAL;
	uint64_t phoff = be32(f, 28), phentsize = be16(f, 42), phnum = be16(f, 44);
	// Held in 64 bits, so large header values cannot wrap and pass the test.
	if (phentsize < 32 || phoff + phentsize * phnum > f.size())
		return -EINVAL;
	for (uint64_t i = 0; i < phnum; i++) {
		size_t ph = phoff + i * phentsize;
		if (be32(f, ph) != pt_load)
			continue;
		uint64_t offset = be32(f, ph + 4), filesz = be32(f, ph + 16);
		if (offset + filesz > f.size())
			return -EINVAL;
		out.address = be32(f, ph + 8);
		out.bytes.assign(f.begin() + offset, f.begin() + offset + filesz);
		return 0;
	}
	return -EINVAL;
}

} // namespace bootsim
