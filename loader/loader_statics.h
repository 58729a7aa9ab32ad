#pragma once
// The loader's eight static words, shared by the main and the decoder. On the
// board they sit at the first 32-byte boundary behind the link image and are
// zeroed by start-up; the order of the members is their order in memory.

#include "loader_word.h"

struct loader_statics {
	uint32_t input_count;      // stream bytes not yet consumed; may wrap
	loader_word input_pointer; // next stream byte
	uint32_t lc;
	uint32_t lp;
	uint32_t pb;
	loader_word probabilities; // set by the decoder
	uint32_t unpacked_size;    // low half of the header's size
	loader_word kernel_address;
};

#if defined(__mips__)
static_assert(sizeof(loader_statics) == 32, "eight 32-bit words");
#endif

// The one instance: at its fixed address on the board, a plain object on the
// host.
loader_statics &loader_state();
