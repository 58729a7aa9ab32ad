// The LZMA decoder as the loader runs it.
//
// Everything the inner loop touches lives in locals (the range coder, the
// state, the four distances, the position), and every helper is forced
// inline: the decode loop calls no routine, so on the board it runs out of
// registers and the instruction cache. Probabilities are whole 32-bit cells.
//
// Input bounds are checked on every byte taken. When the input runs dry the
// coder records it and feeds zeros; the loop looks at the flag once per
// symbol, before the symbol writes anything, so at most one symbol's worth
// of zero bits is decoded and none of it reaches the output. Nothing is
// written outside the output region either way: every write is at a
// position below the unpacked size, and every copy reads at most `position`
// bytes back.

#include "lzma_decoder.h"

#define LOADER_INLINE inline __attribute__((always_inline))

namespace
{

constexpr uint32_t top_value = 1u << 24;
constexpr uint32_t model_bits = 11;
constexpr uint32_t bit_model_total = 1u << model_bits;
constexpr uint32_t move_bits = 5;
constexpr uint32_t initial_probability = bit_model_total / 2;

constexpr uint32_t states = 12;
constexpr uint32_t max_pos_states = 16;
constexpr uint32_t lit_states = 7;

// Cell offsets of the fixed coders, in the order of the array.
constexpr uint32_t is_match = 0;
constexpr uint32_t is_rep = is_match + states * max_pos_states;
constexpr uint32_t is_rep_g0 = is_rep + states;
constexpr uint32_t is_rep_g1 = is_rep_g0 + states;
constexpr uint32_t is_rep_g2 = is_rep_g1 + states;
constexpr uint32_t is_rep0_long = is_rep_g2 + states;
constexpr uint32_t pos_slot = is_rep0_long + states * max_pos_states;
constexpr uint32_t spec_pos = pos_slot + 4 * 64;
constexpr uint32_t align = spec_pos + 114;
constexpr uint32_t len_coder = align + 16;
constexpr uint32_t rep_len_coder = len_coder + 514;
constexpr uint32_t literal = rep_len_coder + 514;
static_assert(literal == lzma::fixed_cells);

// Inside a length coder.
constexpr uint32_t len_choice = 0;
constexpr uint32_t len_choice2 = 1;
constexpr uint32_t len_low = 2;
constexpr uint32_t len_mid = len_low + max_pos_states * 8;
constexpr uint32_t len_high = len_mid + max_pos_states * 8;

constexpr uint32_t end_pos_model_index = 14;
constexpr uint32_t align_bits = 4;

struct range_decoder {
	const uint8_t *in;
	const uint8_t *end;
	uint32_t range;
	uint32_t code;
	bool exhausted;

	LOADER_INLINE uint32_t next_byte()
	{
		if (in == end) {
			exhausted = true;
			return 0;
		}
		return *in++;
	}

	LOADER_INLINE void normalize()
	{
		if (range < top_value) {
			range <<= 8;
			code = (code << 8) | next_byte();
		}
	}

	LOADER_INLINE uint32_t bit(uint32_t &cell)
	{
		normalize();
		uint32_t p = cell;
		uint32_t bound = (range >> model_bits) * p;
		if (code < bound) {
			range = bound;
			cell = p + ((bit_model_total - p) >> move_bits);
			return 0;
		}
		range -= bound;
		code -= bound;
		cell = p - (p >> move_bits);
		return 1;
	}

	LOADER_INLINE uint32_t direct_bit()
	{
		normalize();
		range >>= 1;
		if (code >= range) {
			code -= range;
			return 1;
		}
		return 0;
	}

	// A bit tree of `bits` levels, most significant bit first.
	LOADER_INLINE uint32_t tree(uint32_t *cells, uint32_t bits)
	{
		uint32_t m = 1;
		for (uint32_t i = 0; i < bits; i++)
			m = (m << 1) | bit(cells[m]);
		return m - (1u << bits);
	}

	// A bit tree read least significant bit first.
	LOADER_INLINE uint32_t reverse_tree(uint32_t *cells, uint32_t bits)
	{
		uint32_t m = 1, value = 0;
		for (uint32_t i = 0; i < bits; i++) {
			uint32_t b = bit(cells[m]);
			m = (m << 1) | b;
			value |= b << i;
		}
		return value;
	}
};

LOADER_INLINE uint32_t decode_length(range_decoder &rc, uint32_t *coder, uint32_t pos_state)
{
	if (rc.bit(coder[len_choice]) == 0)
		return rc.tree(coder + len_low + pos_state * 8, 3);
	if (rc.bit(coder[len_choice2]) == 0)
		return 8 + rc.tree(coder + len_mid + pos_state * 8, 3);
	return 16 + rc.tree(coder + len_high, 8);
}

// The distance of a match, from 0; 0xffffffff is the end marker.
LOADER_INLINE uint32_t decode_distance(range_decoder &rc, uint32_t *probs, uint32_t length)
{
	uint32_t len_state = length < 3 ? length : 3;
	uint32_t slot = rc.tree(probs + pos_slot + (len_state << 6), 6);
	if (slot < 4)
		return slot;
	uint32_t direct = (slot >> 1) - 1;
	uint32_t distance = (2 | (slot & 1)) << direct;
	if (slot < end_pos_model_index)
		return distance + rc.reverse_tree(probs + spec_pos + distance - slot - 1, direct);
	uint32_t high = 0;
	for (uint32_t i = direct - align_bits; i > 0; i--)
		high = (high << 1) | rc.direct_bit();
	return distance + (high << align_bits) + rc.reverse_tree(probs + align, align_bits);
}

LOADER_INLINE uint32_t decode_literal(range_decoder &rc, uint32_t *cells, uint32_t state, uint32_t match_byte)
{
	uint32_t symbol = 1;
	if (state >= lit_states) {
		do {
			uint32_t match_bit = (match_byte >> 7) & 1;
			match_byte <<= 1;
			uint32_t b = rc.bit(cells[0x100 + (match_bit << 8) + symbol]);
			symbol = (symbol << 1) | b;
			if (b != match_bit)
				break;
		} while (symbol < 0x100);
	}
	while (symbol < 0x100)
		symbol = (symbol << 1) | rc.bit(cells[symbol]);
	return symbol & 0xff;
}

LOADER_INLINE uint32_t state_after_literal(uint32_t state)
{
	return state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
}

} // namespace

decode_outcome lzma_decode_image(loader_statics *s, uint32_t *probs)
{
	s->probabilities = word_of(probs);
	const uint32_t lc = s->lc, lp = s->lp, pb = s->pb;
	const uint32_t cells = lzma::probability_cells(lc, lp);
	for (uint32_t i = 0; i < cells; i++)
		probs[i] = initial_probability;

	// A count that went below zero (a stream shorter than its header)
	// leaves nothing to read.
	uint32_t available = static_cast<int32_t>(s->input_count) < 0 ? 0 : s->input_count;
	const uint8_t *input = pointer_of<const uint8_t>(s->input_pointer);
	range_decoder rc{input, input + available, 0xffffffff, 0, false};
	rc.next_byte();
	for (int i = 0; i < 4; i++)
		rc.code = (rc.code << 8) | rc.next_byte();
	if (rc.exhausted)
		return decode_outcome::data_error;

	uint8_t *out = pointer_of<uint8_t>(s->kernel_address);
	const uint32_t size = s->unpacked_size;
	const uint32_t pb_mask = (1u << pb) - 1;
	const uint32_t lp_mask = (1u << lp) - 1;
	uint32_t state = 0, previous = 0, position = 0;
	uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;

	while (position < size) {
		uint32_t pos_state = position & pb_mask;
		if (rc.bit(probs[is_match + (state << 4) + pos_state]) == 0) {
			uint32_t coder = ((position & lp_mask) << lc) + (previous >> (8 - lc));
			uint32_t match_byte = state >= lit_states ? out[position - rep0] : 0;
			previous = decode_literal(rc, probs + literal + coder * lzma::literal_coder_cells, state,
			                          match_byte);
			if (rc.exhausted)
				return decode_outcome::data_error;
			out[position++] = static_cast<uint8_t>(previous);
			state = state_after_literal(state);
			continue;
		}

		uint32_t length;
		if (rc.bit(probs[is_rep + state]) == 0) {
			rep3 = rep2;
			rep2 = rep1;
			rep1 = rep0;
			state = state < lit_states ? 0 : 3;
			length = decode_length(rc, probs + len_coder, pos_state);
			rep0 = decode_distance(rc, probs, length) + 1;
			if (rc.exhausted)
				return decode_outcome::data_error;
			if (rep0 == 0)
				break;
			state += 7;
		} else {
			uint32_t distance;
			if (rc.bit(probs[is_rep_g0 + state]) == 0) {
				if (rc.bit(probs[is_rep0_long + (state << 4) + pos_state]) == 0) {
					if (rc.exhausted || position == 0)
						return decode_outcome::data_error;
					state = state < lit_states ? 9 : 11;
					previous = out[position - rep0];
					out[position++] = static_cast<uint8_t>(previous);
					continue;
				}
				distance = rep0;
			} else if (rc.bit(probs[is_rep_g1 + state]) == 0) {
				distance = rep1;
				rep1 = rep0;
			} else if (rc.bit(probs[is_rep_g2 + state]) == 0) {
				distance = rep2;
				rep2 = rep1;
				rep1 = rep0;
			} else {
				distance = rep3;
				rep3 = rep2;
				rep2 = rep1;
				rep1 = rep0;
			}
			rep0 = distance;
			state = state < lit_states ? 8 : 11;
			length = decode_length(rc, probs + rep_len_coder, pos_state);
		}

		if (rc.exhausted || rep0 > position)
			return decode_outcome::data_error;
		length += 2;
		const uint8_t *from = out + position - rep0;
		uint32_t room = size - position;
		uint32_t n = length < room ? length : room;
		uint8_t *to = out + position;
		for (uint32_t i = 0; i < n; i++)
			to[i] = from[i];
		position += n;
		previous = out[position - 1];
	}

	rc.normalize();
	return rc.exhausted ? decode_outcome::data_error : decode_outcome::success;
}
