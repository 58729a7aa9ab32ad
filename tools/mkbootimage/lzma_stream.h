#pragma once
// The kernel image as the loader takes it: one LZMA stream in the
// stand-alone layout (13-byte header, then the range-coded data), with the
// real size in the header and no end marker.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bootimage
{

inline constexpr uint8_t stream_properties = 0x6d; // lc 1, lp 2, pb 2
inline constexpr uint32_t stream_dictionary = 8u << 20;
inline constexpr size_t stream_header_size = 13;

// 0 on success, -EINVAL when liblzma refuses the options, -ENOMEM when it
// runs out of memory.
int compress_kernel(const std::vector<uint8_t> &kernel, std::vector<uint8_t> &stream);

} // namespace bootimage
