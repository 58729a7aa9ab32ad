// What the board takes from a file as a boot image, and the reason it gives
// for each file it refuses.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf_segment.h"

namespace
{

void put32(std::vector<uint8_t> &f, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void put16(std::vector<uint8_t> &f, size_t at, uint16_t v)
{
	f[at] = static_cast<uint8_t>(v >> 8);
	f[at + 1] = static_cast<uint8_t>(v);
}

const std::vector<uint8_t> payload = {0x3c, 0x08, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00};

// A boot image as small as it gets: the ELF header, the program headers
// (with `notes` PT_NOTE headers before the PT_LOAD one at 0x80060000) and
// the segment's bytes behind them.
std::vector<uint8_t> boot_image(unsigned notes = 0)
{
	size_t load = 52 + 32 * notes, offset = load + 32;
	std::vector<uint8_t> f(offset + payload.size());
	const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1, 2, 1, 0};
	memcpy(f.data(), ident, sizeof(ident));
	put16(f, 16, 2);          // e_type: executable
	put16(f, 18, 8);          // e_machine: MIPS
	put32(f, 20, 1);          // e_version
	put32(f, 24, 0x80060000); // e_entry
	put32(f, 28, 52);         // e_phoff
	put16(f, 40, 52);         // e_ehsize
	put16(f, 42, 32);         // e_phentsize
	put16(f, 44, static_cast<uint16_t>(notes + 1));
	for (unsigned i = 0; i < notes; i++)
		put32(f, 52 + 32 * i, 4); // PT_NOTE
	put32(f, load, 1);                // PT_LOAD
	put32(f, load + 4, static_cast<uint32_t>(offset));
	put32(f, load + 8, 0x80060000);  // p_vaddr
	put32(f, load + 12, 0x80060000); // p_paddr
	put32(f, load + 16, static_cast<uint32_t>(payload.size()));
	put32(f, load + 20, static_cast<uint32_t>(payload.size()));
	put32(f, load + 24, 5);
	memcpy(f.data() + offset, payload.data(), payload.size());
	return f;
}

TEST(read_load_segment, takes_the_first_loadable_segment)
{
	for (unsigned notes : {0u, 2u}) {
		bootsim::load_segment s;
		std::string why;
		ASSERT_EQ(0, bootsim::read_load_segment(boot_image(notes), s, why)) << why;
		EXPECT_EQ(0x80060000u, s.address);
		EXPECT_EQ(payload, s.bytes);
	}
}

struct refusal {
	const char *name;
	std::function<void(std::vector<uint8_t> &)> spoil;
	const char *why;
};

const refusal refusals[] = {
        {"empty file", [](auto &f) { f.clear(); }, "too short for an ELF header (0 of 52 bytes)"},
        {"cut header", [](auto &f) { f.resize(51); }, "too short for an ELF header (51 of 52 bytes)"},
        {"no magic", [](auto &f) { f[1] = 'e'; }, "not an ELF file (no ELF magic)"},
        {"64-bit", [](auto &f) { f[4] = 2; }, "not a 32-bit ELF file (class 2)"},
        {"little-endian", [](auto &f) { f[5] = 1; }, "not big-endian (byte order 1)"},
        {"shared object", [](auto &f) { put16(f, 16, 3); }, "not an executable (type 3)"},
        {"x86", [](auto &f) { put16(f, 18, 3); }, "not for MIPS (machine 3)"},
        {"small program headers", [](auto &f) { put16(f, 42, 16); }, "program headers of 16 bytes, less than 32"},
        {"program headers past the end", [](auto &f) { put32(f, 28, 80); },
         "program header table reaches past the end of the file"},
        {"no program header", [](auto &f) { put16(f, 44, 0); }, "no loadable segment"},
        {"no PT_LOAD", [](auto &f) { put32(f, 52, 4); }, "no loadable segment"},
        {"empty segment", [](auto &f) { put32(f, 68, 0); }, "the loadable segment is empty"},
        {"segment past the end", [](auto &f) { f.pop_back(); },
         "the loadable segment reaches past the end of the file"},
        {"segment elsewhere", [](auto &f) { put32(f, 60, 0x81800000); },
         "no loadable segment at the load address 0x80060000 (the first is at 0x81800000)"},
        {"entry inside the segment", [](auto &f) { put32(f, 24, 0x80060004); },
         "entry 0x80060004 is not the segment's first byte 0x80060000"},
};

TEST(read_load_segment, says_why_a_file_is_no_boot_image)
{
	for (const refusal &r : refusals) {
		std::vector<uint8_t> f = boot_image();
		r.spoil(f);
		bootsim::load_segment s;
		std::string why;
		EXPECT_EQ(-EINVAL, bootsim::read_load_segment(f, s, why)) << r.name;
		EXPECT_EQ(r.why, why) << r.name;
	}
}

} // namespace
