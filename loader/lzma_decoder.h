#pragma once
// The kernel image's LZMA decoder: one pass, buffer to buffer, straight into
// the output region, which is its whole dictionary.

#include "loader_statics.h"

enum class decode_outcome : uint32_t { success, data_error };

namespace lzma
{
inline constexpr uint32_t fixed_cells = 1846;
inline constexpr uint32_t literal_coder_cells = 0x300;
inline constexpr uint32_t max_properties = 225;

constexpr uint32_t probability_cells(uint32_t lc, uint32_t lp)
{
	return fixed_cells + (literal_coder_cells << (lc + lp));
}

struct properties {
	uint32_t lc, lp, pb;
};

// Splits the properties byte (pb * 5 + lp) * 9 + lc by subtraction alone:
// the board's code must not pull in a division routine for it.
constexpr properties split_properties(uint32_t p)
{
	properties out{0, 0, 0};
	for (; p >= 45; p -= 45)
		out.pb++;
	for (; p >= 9; p -= 9)
		out.lp++;
	out.lc = p;
	return out;
}
} // namespace lzma

extern "C" {

// Returns the next stream byte and moves the input on, with no test of the
// count: it serves only the 13 header bytes.
uint32_t lzma_input_byte();

// Decodes state->unpacked_size bytes (or up to an end marker) from the input
// that state describes to state->kernel_address, with the probability cells
// at `probabilities`. Leaves the input pointer and count as they were.
decode_outcome lzma_decode_image(loader_statics *state, uint32_t *probabilities);
}
