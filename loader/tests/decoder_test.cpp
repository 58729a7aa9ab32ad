// The decoder on streams built symbol by symbol, and on liblzma's output.

#include <cstring>
#include <lzma.h>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "lzma_decoder.h"
#include "lzma_test_encoder.h"

namespace
{

// Marks bytes the decoder has not written, so tests can see where writing stopped.
constexpr uint8_t fill = 0xaa;

struct decoded {
	decode_outcome outcome;
	std::vector<uint8_t> region; // the whole output region
};

// Runs the decoder as the main would after the header: on `data` (the
// range-coded part), into a region of `room` bytes pre-filled with `fill`.
decoded decode(const std::vector<uint8_t> &data, uint32_t size, uint8_t properties = 0x6d, size_t room = 0)
{
	// The default 0x6d is 109: two 45s leave 19, two 9s leave 1, so pb 2, lp 2, lc 1.
	lzma::properties p = lzma::split_properties(properties);
	loader_statics s{};
	std::vector<uint8_t> input(data);
	s.input_pointer = word_of(input.data());
	s.input_count = static_cast<uint32_t>(input.size());
	s.lc = p.lc;
	s.lp = p.lp;
	s.pb = p.pb;
	s.unpacked_size = size;
	// Room above size shows writes past the end, and gives size zero a real address.
	std::vector<uint8_t> region(room ? room : size, fill);
	s.kernel_address = word_of(region.data());
	// These start as zeros, not the coder's opening value of 1024, so the decoder has to set them
	// itself.
	std::vector<uint32_t> probs(lzma::probability_cells(p.lc, p.lp));
	decode_outcome o = lzma_decode_image(&s, probs.data());
	// Checked on every run, so a failed decode must restore the pointer too.
	EXPECT_EQ(word_of(input.data()), s.input_pointer);
	return {o, region};
}

std::vector<uint8_t> cut(std::vector<uint8_t> data, size_t n)
{
	data.resize(n);
	return data;
}

lzma_test_encoder sample_symbols()
{
	lzma_test_encoder e;
	for (char c : std::string("abcabcabd"))
		e.literal(static_cast<uint8_t>(c));
	// Length 10 over distance 3 overlaps, so the copy reads bytes it has just written.
	e.match(3, 10);
	e.literal('x');
	e.match(9, 40);
	e.rep(1, 5);
	e.short_rep();
	e.rep(2, 3);
	e.rep(3, 4);
	// 73 bytes precede this, so distance 70 is in range. 273 is the longest length: 273 - 2 - 16
	// is 255, the top of the eight-bit tree.
	e.match(70, 273);
	e.literal('y');
	e.rep(0, 7);
	return e;
}

TEST(lzma_decoder, every_symbol_kind_round_trips)
{
	lzma_test_encoder e = sample_symbols();
	std::vector<uint8_t> data = e.finish();
	auto want = e.output();
	decoded d = decode(data, static_cast<uint32_t>(want.size()));
	EXPECT_EQ(decode_outcome::success, d.outcome);
	EXPECT_EQ(want, d.region);
}

TEST(lzma_decoder, decodes_what_liblzma_encodes)
{
	std::vector<uint8_t> plain;
	for (int i = 0; i < 200000; i++)
		plain.push_back(static_cast<uint8_t>((i * 7 + (i >> 5)) ^ (i % 251 < 40 ? i : 0)));
	lzma_options_lzma opt;
	ASSERT_FALSE(lzma_lzma_preset(&opt, 6));
	// lc, lp and pb must match decode's default of 0x6d. With the flags zero no end marker is
	// written, so the size alone ends decoding.
	opt.lc = 1, opt.lp = 2, opt.pb = 2, opt.ext_flags = 0;
	lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
	std::vector<uint8_t> data(plain.size() + 1000);
	size_t out = 0;
	ASSERT_EQ(LZMA_OK,
	          lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), data.data(), &out, data.size()));
	// Left in, the unused zeros at the end would stand in for the byte cut off below.
	data.resize(out);
	decoded d = decode(data, static_cast<uint32_t>(plain.size()));
	EXPECT_EQ(decode_outcome::success, d.outcome);
	EXPECT_EQ(plain, d.region);
	// Cutting even the last byte fails, never a partial success.
	EXPECT_EQ(decode_outcome::data_error, decode(cut(data, data.size() - 1), plain.size()).outcome);
}

TEST(lzma_decoder, end_marker_before_the_size_succeeds_and_leaves_the_rest)
{
	lzma_test_encoder e;
	for (char c : std::string("hello"))
		e.literal(static_cast<uint8_t>(c));
	e.end_marker();
	// Size 64 allows more than the five bytes decoded; the marker ends it first and bytes 5 to 63
	// keep the fill.
	decoded d = decode(e.finish(), 64);
	EXPECT_EQ(decode_outcome::success, d.outcome);
	EXPECT_EQ(0, memcmp(d.region.data(), "hello", 5));
	for (size_t i = 5; i < d.region.size(); i++)
		ASSERT_EQ(fill, d.region[i]) << i;
}

TEST(lzma_decoder, size_smaller_than_the_data_cuts_a_match)
{
	lzma_test_encoder e;
	e.literal('a');
	e.literal('b');
	e.match(2, 20); // crosses the size of 10
	e.literal('z');
	std::vector<uint8_t> data = e.finish();
	// Two literals leave 8 of the match's 20 bytes; the other 12 and the z must not appear in the
	// room of 32.
	decoded d = decode(data, 10, 0x6d, 32);
	EXPECT_EQ(decode_outcome::success, d.outcome);
	EXPECT_EQ(std::string("ababababab"), std::string(d.region.begin(), d.region.begin() + 10));
	for (size_t i = 10; i < d.region.size(); i++)
		ASSERT_EQ(fill, d.region[i]) << i;
}

TEST(lzma_decoder, needs_the_final_normalisation_byte)
{
	// Find a short stream whose last bit leaves the range below 2^24.
	for (int seed = 0; seed < 4000; seed++) {
		lzma_test_encoder e;
		for (int i = 0; i <= seed % 13; i++)
			e.literal(static_cast<uint8_t>(seed * 31 + i * 17));
		// Without a closing normalisation the last symbol needs no further byte, so the stream
		// cannot show the case.
		if (!e.last_bit_normalized())
			continue;
		std::vector<uint8_t> data = e.finish();
		uint32_t size = static_cast<uint32_t>(e.output().size());
		decoded whole = decode(cut(data, e.needed_bytes()), size);
		EXPECT_EQ(decode_outcome::success, whole.outcome);
		decoded short_one = decode(cut(data, e.needed_bytes() - 1), size);
		EXPECT_EQ(decode_outcome::data_error, short_one.outcome);
		EXPECT_EQ(e.output(), short_one.region); // every byte was written
		return;
	}
	FAIL() << "no stream ended on a normalisation";
}

TEST(lzma_decoder, size_zero_needs_only_the_five_start_bytes)
{
	std::vector<uint8_t> start{0, 1, 2, 3, 4};
	EXPECT_EQ(decode_outcome::success, decode(start, 0, 0x6d, 1).outcome);
	EXPECT_EQ(decode_outcome::data_error, decode(cut(start, 4), 0, 0x6d, 1).outcome);
}

// Random literals: the input runs dry inside a literal at many cut points.
lzma_test_encoder random_literals()
{
	lzma_test_encoder e;
	std::mt19937 rng(7);
	for (int i = 0; i < 1000; i++)
		e.literal(static_cast<uint8_t>(rng()));
	return e;
}

TEST(lzma_decoder, truncated_streams_always_fail)
{
	for (lzma_test_encoder e : {sample_symbols(), random_literals()}) {
		std::vector<uint8_t> data = e.finish();
		uint32_t size = static_cast<uint32_t>(e.output().size());
		for (size_t n = 0; n < e.needed_bytes(); n++) {
			decoded d = decode(cut(data, n), size);
			ASSERT_EQ(decode_outcome::data_error, d.outcome) << n;
			// Only bytes decoded from real input reach the region.
			size_t right = 0;
			// The correct prefix may have any length, but everything after it must still be fill.
			while (right < size && d.region[right] == e.output()[right])
				right++;
			for (size_t i = right; i < size; i++)
				ASSERT_EQ(fill, d.region[i]) << "cut at " << n << ", byte " << i;
		}
		// The bound is exact: one byte more than the longest failing cut succeeds.
		EXPECT_EQ(decode_outcome::success, decode(cut(data, e.needed_bytes()), size).outcome);
	}
}

TEST(lzma_decoder, first_data_byte_is_never_examined)
{
	lzma_test_encoder e = sample_symbols();
	std::vector<uint8_t> data = e.finish();
	// LZMA encoders put zero here; another value must change nothing.
	data[0] = 0x5a;
	decoded d = decode(data, static_cast<uint32_t>(e.output().size()));
	EXPECT_EQ(decode_outcome::success, d.outcome);
	EXPECT_EQ(e.output(), d.region);
}

struct distance_case {
	const char *name;
	int literals;
	int kind; // 0 match, 1 rep (rep1), 2 short rep
	// Counted from 1, and read only for kind 0: after three literals 3 is the first byte, 4 lies
	// before it.
	uint32_t rep0;
	decode_outcome outcome;
};

const distance_case distances[] = {
        {"match reaching the first byte", 3, 0, 3, decode_outcome::success},
        {"match one past the first byte", 3, 0, 4, decode_outcome::data_error},
        {"rep as the first symbol", 0, 1, 0, decode_outcome::data_error},
        {"short rep as the first symbol", 0, 2, 0, decode_outcome::data_error},
        {"short rep after a literal", 1, 2, 0, decode_outcome::success},
};

TEST(lzma_decoder, distances_reach_back_at_most_to_the_first_byte)
{
	for (const auto &c : distances) {
		lzma_test_encoder e;
		for (int i = 0; i < c.literals; i++)
			e.literal(static_cast<uint8_t>('a' + i));
		if (c.kind == 0)
			e.match(c.rep0, 4);
		else if (c.kind == 1)
			e.rep(1, 4);
		else
			e.short_rep();
		// Even invalid copies lengthen the encoder's output, with zeros, so size is large enough
		// for the decoder to reach the bad symbol.
		uint32_t size = static_cast<uint32_t>(e.output().size());
		decoded d = decode(e.finish(), size);
		EXPECT_EQ(c.outcome, d.outcome) << c.name;
		if (c.outcome == decode_outcome::success) {
			EXPECT_EQ(e.output(), d.region) << c.name;
		}
	}
}

struct split_case {
	uint32_t p, lc, lp, pb;
};

TEST(lzma_properties, split_without_division)
{
	// 224 is the highest valid byte, 4 * 45 + 4 * 9 + 8; 44 is the highest with pb zero.
	const split_case splits[] = {{0x6d, 1, 2, 2}, {0, 0, 0, 0}, {224, 8, 4, 4}, {8, 8, 0, 0}, {44, 8, 4, 0}};
	for (const auto &c : splits) {
		lzma::properties p = lzma::split_properties(c.p);
		EXPECT_EQ(c.lc, p.lc) << c.p;
		EXPECT_EQ(c.lp, p.lp) << c.p;
		EXPECT_EQ(c.pb, p.pb) << c.p;
	}
	// 1846 + 768 * 4096, for lc + lp of 12.
	EXPECT_EQ(3147574u, lzma::probability_cells(8, 4));
	EXPECT_EQ(7990u, lzma::probability_cells(1, 2));
}

TEST(lzma_decoder, widest_properties_decode)
{
	// lc 8 and lp 4 pick a literal coder by the whole previous byte and four position bits, 4096
	// in all.
	lzma_test_encoder e(8, 4, 4);
	for (int i = 0; i < 300; i++)
		e.literal(static_cast<uint8_t>(i * 13));
	e.match(100, 50);
	// Argument order does not matter here: finish() changes neither the output nor the properties.
	decoded d = decode(e.finish(), static_cast<uint32_t>(e.output().size()), e.properties());
	EXPECT_EQ(224, e.properties());
	EXPECT_EQ(decode_outcome::success, d.outcome);
	EXPECT_EQ(e.output(), d.region);
}

} // namespace
