// Arbitrary streams into the host build of the decoder. The input and the
// output region are separate heap blocks of exactly their sizes, so any read
// past the input's end or write outside the region is caught by the
// sanitizers; the run's time limit catches a decoder that does not end.
//
// Input layout: properties byte (taken modulo 225, as the loader refuses the
// rest), two bytes of unpacked size (little-endian), then the data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lzma_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t length)
{
	if (length < 3)
		return 0;
	lzma::properties p = lzma::split_properties(bytes[0] % lzma::max_properties);
	uint32_t size = bytes[1] | uint32_t{bytes[2]} << 8;
	size_t data_length = length - 3;

	std::unique_ptr<uint8_t[]> input(new uint8_t[data_length ? data_length : 1]);
	for (size_t i = 0; i < data_length; i++)
		input[i] = bytes[3 + i];
	std::unique_ptr<uint8_t[]> region(new uint8_t[size ? size : 1]);
	std::vector<uint32_t> probs(lzma::probability_cells(p.lc, p.lp));

	loader_statics s{};
	s.input_pointer = word_of(input.get());
	s.input_count = static_cast<uint32_t>(data_length);
	s.lc = p.lc;
	s.lp = p.lp;
	s.pb = p.pb;
	s.unpacked_size = size;
	s.kernel_address = word_of(region.get());
	decode_outcome outcome = lzma_decode_image(&s, probs.data());
	if (outcome != decode_outcome::success && outcome != decode_outcome::data_error)
		__builtin_trap();
	return 0;
}
