#pragma once
// The boot image: the raw loader image (loader code and texts, then the
// stream) wrapped into the ELF file that the boot monitor loads.

#include <cstdint>
#include <vector>

namespace bootimage
{

inline constexpr uint32_t load_address = 0x80060000;
inline constexpr uint32_t link_address = 0x81800000;
inline constexpr uint32_t raw_image_offset = 0x1000;
// Longer raw images would overlap their own copy at the link address.
inline constexpr uint32_t max_raw_image = link_address - load_address;

// Loader part, then the stream from the next word boundary, with the
// loader's end-of-image word filled in. -EFBIG when the image is too long.
int build_raw_image(const std::vector<uint8_t> &stream, std::vector<uint8_t> &raw);

// The ELF wrapper around a raw image: one PT_LOAD at file offset 0x1000,
// five sections, six symbols, and the section header table closing the file.
std::vector<uint8_t> wrap_elf(const std::vector<uint8_t> &raw);

} // namespace bootimage
