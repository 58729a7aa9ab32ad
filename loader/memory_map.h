#pragma once
// Where the loader puts things. Everything lies in kseg0 (cached, unmapped);
// the layout above the link image depends on where the carried stream ends,
// so only the fixed points are constants here.

#include <stdint.h>

namespace memory_map
{

// The kernel's load address and entry, also the start of the output region.
inline constexpr uint32_t kernel_address = 0x80060000;
// Where the loader is linked and runs after start-up; the output region must
// stay below it, or the decoder would overwrite itself.
inline constexpr uint32_t link_address = 0x81800000;
inline constexpr uint32_t max_unpacked_size = link_address - kernel_address;

inline constexpr uint32_t cache_line = 32;
inline constexpr uint32_t statics_size = 32;
inline constexpr uint32_t stack_size = 8192;
// The first call's argument save area at the top of the stack.
inline constexpr uint32_t first_frame_args = 16;

// The static words start at the first cache line behind the image, so the
// start-up copy and its cache loop cover whole lines only.
constexpr uint32_t statics_address(uint32_t image_end)
{
	return (image_end + cache_line - 1) & ~(cache_line - 1);
}

constexpr uint32_t stack_top(uint32_t image_end)
{
	return statics_address(image_end) + statics_size + stack_size;
}

// The probability array grows upward from the top of the stack.
constexpr uint32_t probabilities_address(uint32_t image_end)
{
	return stack_top(image_end);
}

} // namespace memory_map
