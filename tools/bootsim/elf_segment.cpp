#include "elf_segment.h"

#include <cerrno>
#include <cstdio>

namespace bootsim
{

namespace
{

constexpr size_t elf_header_size = 52;
constexpr size_t program_header_size = 32;
constexpr uint32_t pt_load = 1;
constexpr uint16_t et_exec = 2;
constexpr uint16_t em_mips = 8;

uint32_t be32(const std::vector<uint8_t> &f, size_t at)
{
	return uint32_t{f[at]} << 24 | uint32_t{f[at + 1]} << 16 | uint32_t{f[at + 2]} << 8 | f[at + 3];
}

uint16_t be16(const std::vector<uint8_t> &f, size_t at)
{
	return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

int refuse(std::string &why, const char *format, unsigned long long a = 0, unsigned long long b = 0)
{
	char text[160];
	snprintf(text, sizeof(text), format, a, b);
	why = text;
	return -EINVAL;
}

// The identification and the header fields that say what the file is for.
int check_header(const std::vector<uint8_t> &f, std::string &why)
{
	if (f.size() < elf_header_size)
		return refuse(why, "too short for an ELF header (%llu of %llu bytes)", f.size(), elf_header_size);
	if (f[0] != 0x7f || f[1] != 'E' || f[2] != 'L' || f[3] != 'F')
		return refuse(why, "not an ELF file (no ELF magic)");
	if (f[4] != 1)
		return refuse(why, "not a 32-bit ELF file (class %llu)", f[4]);
	if (f[5] != 2)
		return refuse(why, "not big-endian (byte order %llu)", f[5]);
	if (be16(f, 16) != et_exec)
		return refuse(why, "not an executable (type %llu)", be16(f, 16));
	if (be16(f, 18) != em_mips)
		return refuse(why, "not for MIPS (machine %llu)", be16(f, 18));
	return 0;
}

} // namespace

int read_load_segment(const std::vector<uint8_t> &f, load_segment &out, std::string &why)
{
	if (int rc = check_header(f, why); rc < 0)
		return rc;
	uint64_t phoff = be32(f, 28), phentsize = be16(f, 42), phnum = be16(f, 44);
	if (phnum > 0 && phentsize < program_header_size)
		return refuse(why, "program headers of %llu bytes, less than %llu", phentsize, program_header_size);
	if (phoff + phentsize * phnum > f.size())
		return refuse(why, "program header table reaches past the end of the file");
	for (uint64_t i = 0; i < phnum; i++) {
		size_t ph = phoff + i * phentsize;
		if (be32(f, ph) != pt_load)
			continue;
		uint64_t offset = be32(f, ph + 4), address = be32(f, ph + 8), filesz = be32(f, ph + 16);
		if (filesz == 0)
			return refuse(why, "the loadable segment is empty");
		if (offset + filesz > f.size())
			return refuse(why, "the loadable segment reaches past the end of the file");
		if (address != load_address)
			return refuse(why,
			              "no loadable segment at the load address 0x%08llx (the first is at 0x%08llx)",
			              load_address, address);
		if (be32(f, 24) != address)
			return refuse(why, "entry 0x%08llx is not the segment's first byte 0x%08llx", be32(f, 24),
			              address);
		out.address = static_cast<uint32_t>(address);
		out.bytes.assign(f.begin() + static_cast<ptrdiff_t>(offset),
		                 f.begin() + static_cast<ptrdiff_t>(offset + filesz));
		return 0;
	}
	return refuse(why, "no loadable segment");
}

} // namespace bootsim
