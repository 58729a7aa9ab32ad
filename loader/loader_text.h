#pragma once
// The loader's texts (messages and formats) live in a section of their own,
// word-aligned one after another, so that the raw image is code, then texts,
// then the stream from the very next word boundary, with no padding that the
// assembler would add to its standard data sections.

#if defined(__mips__)
#define LOADER_TEXT alignas(4) __attribute__((section(".loader_texts")))
#else
#define LOADER_TEXT alignas(4)
#endif
