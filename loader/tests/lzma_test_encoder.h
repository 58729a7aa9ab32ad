#pragma once
// A tiny LZMA encoder for tests: it writes exactly the symbols it is told
// (literals, matches, reps, short reps, end markers), so tests can build
// streams that a real encoder never would. It keeps the decoded output too,
// which is what a correct decoder must produce.

#include <cstddef>
#include <cstdint>
#include <vector>

class lzma_test_encoder
{
      public:
	lzma_test_encoder(uint32_t lc = 1, uint32_t lp = 2, uint32_t pb = 2);

	void literal(uint8_t byte);
	// `rep0` counts from 1 (the byte just written); length 2 to 273.
	void match(uint32_t rep0, uint32_t length);
	void rep(int index, uint32_t length);
	void short_rep();
	void end_marker();
	// Range-coded data (no header); the decoder needs exactly needed_bytes()
	// of it.
	std::vector<uint8_t> finish();
	size_t needed_bytes() const
	{
		return 5 + normalizations_;
	}
	bool last_bit_normalized() const
	{
		return last_normalized_;
	}
	const std::vector<uint8_t> &output() const
	{
		return output_;
	}

	// The properties byte of this encoder's lc, lp and pb.
	uint8_t properties() const;

      private:
	void bit(uint32_t &cell, uint32_t b);
	void direct_bits(uint32_t value, uint32_t count);
	void tree(uint32_t *cells, uint32_t bits, uint32_t value);
	void reverse_tree(uint32_t *cells, uint32_t bits, uint32_t value);
	void length(uint32_t *coder, uint32_t len, uint32_t pos_state);
	void distance(uint32_t dist, uint32_t len);
	void shift_low();
	void copy(uint32_t rep0, uint32_t len);
	uint32_t pos_state() const;

	uint32_t lc_, lp_, pb_;
	std::vector<uint32_t> probs_;
	uint64_t low_ = 0;
	uint32_t range_ = 0xffffffff;
	uint8_t cache_ = 0;
	uint64_t cache_size_ = 1;
	size_t normalizations_ = 0;
	bool last_normalized_ = false;
	std::vector<uint8_t> out_;
	std::vector<uint8_t> output_;
	uint32_t state_ = 0;
	uint32_t reps_[4] = {1, 1, 1, 1};
};

// A stream in the stand-alone layout: the 13-byte header, then `data`.
std::vector<uint8_t> lzma_test_stream(uint8_t properties, uint32_t dictionary, uint32_t size_low, uint32_t size_high,
                                      const std::vector<uint8_t> &data);
