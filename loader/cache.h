#pragma once
// Cache maintenance by address over the unpacked kernel: every 32-byte line
// that holds one of its bytes is written back and dropped from both caches,
// so the kernel's first fetches come from memory. No sync follows: the jump
// to the kernel comes right behind the last operation.

#include <stdint.h>

#include "memory_map.h"

// `size` is at least 1; the main refuses a zero size before decoding.
inline void flush_output_region(uint32_t start, uint32_t size)
{
	uint32_t line = start & ~(memory_map::cache_line - 1);
	uint32_t last = (start + size - 1) & ~(memory_map::cache_line - 1);
	for (;;) {
		asm volatile("cache 0x15, 0(%0)\n\t"
		             "cache 0x10, 0(%0)"
		             :
		             : "r"(line)
		             : "memory");
		if (line == last)
			break;
		line += memory_map::cache_line;
	}
}
