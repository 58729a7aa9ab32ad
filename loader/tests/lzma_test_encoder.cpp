/*
 * Turns LZMA symbols into coded bytes, one call each, and keeps beside them the plain output a
 * decoder should give back. A symbol's cells depend on the state, repeat distances and output left
 * by the calls before it, so a symbol is coded first and these are updated afterwards. finish()
 * comes last and flushes what the range coder still holds.
 */
#include "lzma_test_encoder.h"

namespace
{

// The areas share one array and must not overlap: is_match, for example, takes 12 states times 16
// positions, cells 0 to 191.
constexpr uint32_t is_match = 0, is_rep = 192, is_rep_g0 = 204, is_rep_g1 = 216, is_rep_g2 = 228;
constexpr uint32_t is_rep0_long = 240, pos_slot = 432, spec_pos = 688, align_cells = 802;
constexpr uint32_t len_coder = 818, rep_len_coder = 1332, literal_cells = 1846;

// Below 4 a distance is its own slot, which also keeps zero from the clz. For 69 the top bit is 6
// and the next is 0, giving 12.
uint32_t slot_of(uint32_t dist)
{
	if (dist < 4)
		return dist;
	uint32_t bits = 31 - static_cast<uint32_t>(__builtin_clz(dist));
	return bits * 2 + ((dist >> (bits - 1)) & 1);
}

} // namespace

lzma_test_encoder::lzma_test_encoder(uint32_t lc, uint32_t lp, uint32_t pb)
    : lc_(lc), lp_(lp), pb_(pb), probs_(literal_cells + (0x300u << (lc + lp)), 1024)
{
}

uint8_t lzma_test_encoder::properties() const
{
	return static_cast<uint8_t>((pb_ * 5 + lp_) * 9 + lc_);
}

uint32_t lzma_test_encoder::pos_state() const
{
	return static_cast<uint32_t>(output_.size()) & ((1u << pb_) - 1);
}

// A later carry can still change bytes shifted out, so one byte and the 0xff run after it wait.
// Held 12 ff ff goes out as is, or as 13 00 00 on a carry.
void lzma_test_encoder::shift_low()
{
	if (static_cast<uint32_t>(low_) < 0xff000000u || (low_ >> 32) != 0) {
		uint8_t carry = static_cast<uint8_t>(low_ >> 32);
		uint8_t temp = cache_;
		do {
			out_.push_back(static_cast<uint8_t>(temp + carry));
			temp = 0xff;
		} while (--cache_size_ != 0);
		cache_ = static_cast<uint8_t>(low_ >> 24);
	}
	cache_size_++;
	low_ = (low_ & 0x00ffffff) << 8;
}

void lzma_test_encoder::bit(uint32_t &cell, uint32_t b)
{
	uint32_t bound = (range_ >> 11) * cell;
	if (b == 0) {
		range_ = bound;
		cell += (2048 - cell) >> 5;
	} else {
		low_ += bound;
		range_ -= bound;
		cell -= cell >> 5;
	}
	// Cells stay within 31 to 2017, so a single shift by 8 restores the range to 2^24.
	last_normalized_ = range_ < (1u << 24);
	if (last_normalized_) {
		range_ <<= 8;
		shift_low();
		normalizations_++;
	}
}

void lzma_test_encoder::direct_bits(uint32_t value, uint32_t count)
{
	while (count--) {
		range_ >>= 1;
		if ((value >> count) & 1)
			low_ += range_;
		last_normalized_ = range_ < (1u << 24);
		if (last_normalized_) {
			range_ <<= 8;
			shift_low();
			normalizations_++;
		}
	}
}

// The leading 1 in m marks depth: value 5 in three bits uses cells 1, 3, 6.
void lzma_test_encoder::tree(uint32_t *cells, uint32_t bits, uint32_t value)
{
	uint32_t m = 1;
	for (uint32_t i = bits; i-- > 0;) {
		uint32_t b = (value >> i) & 1;
		bit(cells[m], b);
		m = (m << 1) | b;
	}
}

void lzma_test_encoder::reverse_tree(uint32_t *cells, uint32_t bits, uint32_t value)
{
	uint32_t m = 1;
	for (uint32_t i = 0; i < bits; i++) {
		uint32_t b = (value >> i) & 1;
		bit(cells[m], b);
		m = (m << 1) | b;
	}
}

// Lengths run from 2 to 273; a smaller one would wrap below.
void lzma_test_encoder::length(uint32_t *coder, uint32_t len, uint32_t ps)
{
	len -= 2;
	if (len < 8) {
		bit(coder[0], 0);
		tree(coder + 2 + ps * 8, 3, len);
	} else if (len < 16) {
		bit(coder[0], 1);
		bit(coder[1], 0);
		tree(coder + 130 + ps * 8, 3, len - 8);
	} else {
		bit(coder[0], 1);
		bit(coder[1], 1);
		tree(coder + 258, 8, len - 16);
	}
}

void lzma_test_encoder::distance(uint32_t dist, uint32_t len)
{
	uint32_t len_state = len - 2 < 3 ? len - 2 : 3;
	uint32_t slot = slot_of(dist);
	tree(probs_.data() + pos_slot + (len_state << 6), 6, slot);
	if (slot < 4)
		return;
	uint32_t direct = (slot >> 1) - 1;
	uint32_t base = (2 | (slot & 1)) << direct;
	uint32_t rest = dist - base;
	if (slot < 14) {
		// Distance 69 is slot 12, base 64, so five bits hold the 5; m starts at 1, hence the extra
		// -1.
		reverse_tree(probs_.data() + spec_pos + base - slot - 1, direct, rest);
		return;
	}
	direct_bits(rest >> 4, direct - 4);
	reverse_tree(probs_.data() + align_cells, 4, rest & 15);
}

void lzma_test_encoder::literal(uint8_t byte)
{
	uint32_t ps = pos_state();
	bit(probs_[is_match + (state_ << 4) + ps], 0);
	uint32_t position = static_cast<uint32_t>(output_.size());
	uint32_t previous = output_.empty() ? 0 : output_.back();
	uint32_t coder = ((position & ((1u << lp_) - 1)) << lc_) + (previous >> (8 - lc_));
	uint32_t *cells = probs_.data() + literal_cells + coder * 0x300;
	uint32_t symbol = 1;
	// After a copy, the byte at the last distance helps choose cells until the first bit that
	// differs from it.
	bool matched = state_ >= 7;
	uint32_t match_byte = matched ? output_[position - reps_[0]] : 0;
	for (int i = 7; i >= 0; i--) {
		uint32_t b = (byte >> i) & 1;
		if (matched) {
			uint32_t mb = (match_byte >> i) & 1;
			bit(cells[0x100 + (mb << 8) + symbol], b);
			matched = mb == b;
		} else {
			bit(cells[symbol], b);
		}
		symbol = (symbol << 1) | b;
	}
	output_.push_back(byte);
	state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
}

// Byte by byte, so a copy may overlap its own output. Distances before the first byte yield zeros,
// letting tests code invalid ones.
void lzma_test_encoder::copy(uint32_t rep0, uint32_t len)
{
	for (uint32_t i = 0; i < len; i++)
		output_.push_back(rep0 <= output_.size() ? output_[output_.size() - rep0] : 0);
}

void lzma_test_encoder::match(uint32_t rep0, uint32_t len)
{
	uint32_t ps = pos_state();
	bit(probs_[is_match + (state_ << 4) + ps], 1);
	bit(probs_[is_rep + state_], 0);
	length(probs_.data() + len_coder, len, ps);
	distance(rep0 - 1, len);
	reps_[3] = reps_[2];
	reps_[2] = reps_[1];
	reps_[1] = reps_[0];
	reps_[0] = rep0;
	state_ = state_ < 7 ? 7 : 10;
	copy(rep0, len);
}

// State, distances and output stay as they were, so only finish() may follow.
void lzma_test_encoder::end_marker()
{
	uint32_t ps = pos_state();
	bit(probs_[is_match + (state_ << 4) + ps], 1);
	bit(probs_[is_rep + state_], 0);
	length(probs_.data() + len_coder, 2, ps);
	distance(0xffffffff, 2);
}

void lzma_test_encoder::short_rep()
{
	uint32_t ps = pos_state();
	bit(probs_[is_match + (state_ << 4) + ps], 1);
	bit(probs_[is_rep + state_], 1);
	bit(probs_[is_rep_g0 + state_], 0);
	bit(probs_[is_rep0_long + (state_ << 4) + ps], 0);
	state_ = state_ < 7 ? 9 : 11;
	copy(reps_[0], 1);
}

void lzma_test_encoder::rep(int index, uint32_t len)
{
	uint32_t ps = pos_state();
	bit(probs_[is_match + (state_ << 4) + ps], 1);
	bit(probs_[is_rep + state_], 1);
	if (index == 0) {
		bit(probs_[is_rep_g0 + state_], 0);
		bit(probs_[is_rep0_long + (state_ << 4) + ps], 1);
	} else {
		bit(probs_[is_rep_g0 + state_], 1);
		bit(probs_[is_rep_g1 + state_], index == 1 ? 0 : 1);
		if (index > 1)
			bit(probs_[is_rep_g2 + state_], index == 2 ? 0 : 1);
	}
	// With distances 9, 3 in front, index 1 leaves 3, 9; later ones keep their places.
	uint32_t chosen = reps_[index];
	for (int i = index; i > 0; i--)
		reps_[i] = reps_[i - 1];
	reps_[0] = chosen;
	length(probs_.data() + rep_len_coder, len, ps);
	state_ = state_ < 7 ? 8 : 11;
	copy(chosen, len);
}

// Flushing changes the coder, so call it once, after the last symbol.
std::vector<uint8_t> lzma_test_encoder::finish()
{
	for (int i = 0; i < 5; i++)
		shift_low();
	return out_;
}

std::vector<uint8_t> lzma_test_stream(uint8_t properties, uint32_t dictionary, uint32_t size_low, uint32_t size_high,
                                      const std::vector<uint8_t> &data)
{
	// Thirteen header bytes: properties, then three little-endian words.
	std::vector<uint8_t> s{properties};
	for (uint32_t v : {dictionary, size_low, size_high})
		for (int i = 0; i < 4; i++)
			s.push_back(static_cast<uint8_t>(v >> (8 * i)));
	s.insert(s.end(), data.begin(), data.end());
	return s;
}
