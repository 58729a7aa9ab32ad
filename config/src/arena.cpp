#include "arena.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

using namespace uci_core;

// Blocks come straight from mmap with MAP_POPULATE: a large package would
// otherwise take one page fault per page of its model, which costs more
// than reading and parsing the file. Mapped memory is already zeroed.
struct arena_block {
	arena_block *next;
	size_t size; // of the mapping, this header included
	size_t used;
};

struct uci_arena {
	arena_block *blocks = nullptr;
	size_t next_size = 16384;
	const char *source = nullptr;
	size_t source_size = 0;
};

static const size_t block_header = (sizeof(arena_block) + 15) & ~static_cast<size_t>(15);
static const size_t largest_block = 1u << 20;

uci_arena *uci_core::arena_new()
{
	return static_cast<uci_arena *>(calloc(1, sizeof(uci_arena)));
}

void uci_core::arena_free(uci_arena *arena)
{
	if (!arena)
		return;
	while (arena_block *b = arena->blocks) {
		arena->blocks = b->next;
		munmap(b, b->size);
	}
	free(arena);
}

static arena_block *add_block(uci_arena *arena, size_t at_least)
{
	size_t size = arena->next_size ? arena->next_size : 16384;
	if (size < largest_block)
		arena->next_size = size * 2;
	if (size < at_least + block_header)
		size = (at_least + block_header + 4095) & ~static_cast<size_t>(4095);
	void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
	if (m == MAP_FAILED)
		return nullptr;
	auto *b = static_cast<arena_block *>(m);
	b->size = size;
	b->used = block_header;
	// A big request gets a block of its own behind the current one, so
	// the room left in the current block is not wasted.
	if (arena->blocks && at_least > size / 2) {
		b->next = arena->blocks->next;
		arena->blocks->next = b;
	} else {
		b->next = arena->blocks;
		arena->blocks = b;
	}
	return b;
}

void *uci_core::arena_alloc(uci_arena *arena, size_t size)
{
	size = (size + 15) & ~static_cast<size_t>(15);
	arena_block *b = arena->blocks;
	if (!b || b->size - b->used < size) {
		b = add_block(arena, size);
		if (!b)
			return nullptr;
	}
	void *p = reinterpret_cast<unsigned char *>(b) + b->used;
	b->used += size;
	return p;
}

void uci_core::arena_set_source(uci_arena *arena, const char *text, size_t size)
{
	arena->source = text;
	arena->source_size = size;
}

char *uci_core::arena_keep(uci_arena *arena, std::string_view text)
{
	const char *begin = arena->source, *end = arena->source + arena->source_size;
	if (begin && text.data() >= begin && text.data() + text.size() < end && text.data()[text.size()] == '\0')
		return const_cast<char *>(text.data());
	return arena_copy(arena, text);
}

char *uci_core::arena_copy(uci_arena *arena, std::string_view text)
{
	char *s = static_cast<char *>(arena_alloc(arena, text.size() + 1));
	if (s)
		memcpy(s, text.data(), text.size());
	return s;
}
