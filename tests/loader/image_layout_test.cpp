// The boot image file, field by field, as the boot monitor and the kernel's
// flash splitter read it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot_harness.h"

namespace
{

// Holds a reference, so the vector must outlive the reader. Reads go through at(), which throws
// past the end, so a short file fails the test instead of reading beyond the buffer.
struct be_reader {
	const std::vector<uint8_t> &f;
	uint32_t u32(size_t at) const
	{
		return uint32_t{f.at(at)} << 24 | uint32_t{f.at(at + 1)} << 16 | uint32_t{f.at(at + 2)} << 8 |
		       f.at(at + 3);
	}
	uint16_t u16(size_t at) const
	{
		return static_cast<uint16_t>(f.at(at) << 8 | f.at(at + 1));
	}
};

// The members stand in the order of the fields in an ELF section header, because check_layout
// compares them as ten consecutive words.
struct section {
	uint32_t name, type, flags, addr, offset, size, link, info, align, entsize;
};

struct symbol {
	uint32_t name, value, size;
	uint8_t info, other;
	uint16_t shndx;
};

// Derives each expected offset from raw_length alone. For 0x2001 the symbol table starts at
// 0x3004, its names at 0x3064, the section names at 0x30b5 and the section headers at 0x30d8. A
// failing ASSERT leaves only this function, so the caller's later checks still run.
void check_layout(const std::vector<uint8_t> &f, uint32_t raw_length)
{
	be_reader r{f};
	const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	ASSERT_TRUE(std::equal(ident, ident + 16, f.begin()));
	uint32_t symtab = (0x1000 + raw_length + 3) & ~3u;
	uint32_t strtab = symtab + 96, shstrtab = strtab + 81, shoff = (shstrtab + 33 + 3) & ~3u;

	EXPECT_EQ(2, r.u16(16));
	EXPECT_EQ(8, r.u16(18));
	EXPECT_EQ(1u, r.u32(20));
	EXPECT_EQ(0x80060000u, r.u32(24));
	EXPECT_EQ(52u, r.u32(28));
	EXPECT_EQ(shoff, r.u32(32));
	EXPECT_EQ(0u, r.u32(36));
	// Six half-words from offset 40: the ELF, program and section header sizes with their entry
	// counts, then the index of the section name table.
	const uint16_t sizes[] = {52, 32, 1, 40, 5, 4};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(sizes[i], r.u16(40 + 2 * i)) << i;
	// Section header offset plus entry size times entry count must land exactly on the end of the
	// file, which is how the flash splitter finds the image's length.
	EXPECT_EQ(f.size(), r.u32(32) + r.u16(48) * r.u16(46));

	const uint32_t phdr[] = {1, 0x1000, 0x80060000, 0x80060000, raw_length, raw_length, 5, 0x1000};
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(phdr[i], r.u32(52 + 4 * i)) << "program header word " << i;
	// The headers end at 52 + 32 = 84; the gap up to the raw image must hold zeros only.
	for (size_t i = 84; i < 0x1000; i++)
		ASSERT_EQ(0, f[i]) << i;
	for (size_t i = 0x1000 + raw_length; i < symtab; i++)
		ASSERT_EQ(0, f[i]) << i;

	const section sections[] = {
	        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          {27, 1, 6, 0x80060000, 0x1000, raw_length, 0, 0, 1, 0},
	        {1, 2, 0, 0, symtab, 96, 3, 2, 4, 16},   {9, 3, 0, 0, strtab, 81, 0, 0, 1, 0},
	        {17, 3, 0, 0, shstrtab, 33, 0, 0, 1, 0},
	};
	for (int s = 0; s < 5; s++) {
		const uint32_t *want = &sections[s].name;
		for (int i = 0; i < 10; i++)
			EXPECT_EQ(want[i], r.u32(shoff + 40 * s + 4 * i)) << "section " << s << " word " << i;
	}

	const symbol symbols[] = {
	        {0, 0, 0, 0, 0, 0},
	        {0, 0x80060000, 0, 0x03, 0, 1},
	        {1, 0x80060000, 0, 0x10, 0, 1},
	        {9, raw_length, 0, 0x10, 0, 0xfff1},
	        {33, 0x80060000, 0, 0x10, 0, 1},
	        {58, 0x80060000 + raw_length, 0, 0x10, 0, 1},
	};
	for (int s = 0; s < 6; s++) {
		size_t at = symtab + 16 * s;
		EXPECT_EQ(symbols[s].name, r.u32(at)) << s;
		EXPECT_EQ(symbols[s].value, r.u32(at + 4)) << s;
		EXPECT_EQ(symbols[s].size, r.u32(at + 8)) << s;
		EXPECT_EQ(symbols[s].info, f[at + 12]) << s;
		EXPECT_EQ(symbols[s].other, f[at + 13]) << s;
		EXPECT_EQ(symbols[s].shndx, r.u16(at + 14)) << s;
	}
	// The tables contain zero bytes, so both strings are built with explicit lengths; a plain C
	// string would end at its first byte.
	std::string names(f.begin() + strtab, f.begin() + strtab + 81);
	EXPECT_EQ(std::string("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0",
	                      81),
	          names);
	std::string section_names(f.begin() + shstrtab, f.begin() + shstrtab + 33);
	EXPECT_EQ(std::string("\0.symtab\0.strtab\0.shstrtab\0.text\0", 33), section_names);
}

TEST(boot_image, elf_wrapper_matches_its_layout_for_any_stream_length)
{
	boot_harness h;
	// Stream lengths that leave the raw image at each remainder modulo 4.
	for (size_t n : {13u, 14u, 15u, 16u, 1001u}) {
		std::vector<uint8_t> stream(n, 0);
		stream[0] = 0x6d;
		h.image_from_stream(stream);
		std::vector<uint8_t> f = h.read("image.elf");
		ASSERT_GT(f.size(), 0x1000u);
		// Offset 68 is 52 + 16, the segment's size in the file, and so the raw image's length
		// including the stream.
		uint32_t raw = be_reader{f}.u32(68);
		SCOPED_TRACE("stream of " + std::to_string(n));
		check_layout(f, raw);
		// The stream closes the raw image, from the first word boundary
		// behind the loader's texts.
		EXPECT_EQ(0u, (raw - n) % 4);
		EXPECT_TRUE(std::equal(stream.begin(), stream.end(), f.begin() + 0x1000 + (raw - n)));
		EXPECT_LE(raw - n, 8192u) << "loader code and texts";
	}
}

TEST(boot_image, kernel_stream_has_the_loaders_header)
{
	boot_harness h;
	std::vector<uint8_t> probe(13, 0);
	h.image_from_stream(probe, "probe.elf");
	std::vector<uint8_t> p = h.read("probe.elf");
	// The 13-byte stream ends the raw image, so taking 13 from its end gives the stream's start.
	// The same offset is used for the kernel image below, which relies on the loader part having
	// the same length in both.
	uint32_t stream_at = 0x1000 + be_reader{p}.u32(68) - 13;

	std::vector<uint8_t> kernel(100000);
	for (size_t i = 0; i < kernel.size(); i++)
		kernel[i] = static_cast<uint8_t>(i * i >> 7);
	h.image_from_kernel(kernel);
	std::vector<uint8_t> f = h.read("image.elf");
	// The multi-byte fields are little-endian, unlike the ELF headers: 100000 is 0x186a0, stored
	// as a0 86 01 and five zeros.
	const uint8_t header[14] = {0x6d, 0, 0, 0x80, 0, 0xa0, 0x86, 0x01, 0, 0, 0, 0, 0, 0};
	EXPECT_TRUE(std::equal(header, header + 14, f.begin() + stream_at)) << "properties, 8 MiB, size, first byte 0";
}

TEST(boot_image, mkbootimage_refuses_what_it_cannot_boot)
{
	boot_harness h;
	h.write("empty", {});
	EXPECT_NE(0, h.run("mkbootimage", {"--kernel", h.path("empty"), "-o", h.path("out.elf")}).status);
	EXPECT_NE(0, h.run("mkbootimage", {"--kernel", h.path("missing"), "-o", h.path("out.elf")}).status);
	// An option without its value must give exactly 2, while the two cases above may fail with any
	// nonzero status.
	EXPECT_EQ(2, h.run("mkbootimage", {"--kernel"}).status);
}

} // namespace
