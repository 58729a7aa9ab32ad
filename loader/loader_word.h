#pragma once
// A loader word is the width of an address on the machine the code runs on:
// 32 bits on the board, where the static words and the printf argument list
// are plain 32-bit words, and pointer-wide on the host build, where the same
// sources are unit-tested and must still be able to carry a string address.

#include <stddef.h>
#include <stdint.h>

#if defined(__mips__)
using loader_word = uint32_t;
#else
using loader_word = uintptr_t;
#endif

template <typename T>
inline loader_word word_of(T *pointer)
{
	return reinterpret_cast<loader_word>(pointer);
}

template <typename T>
inline T *pointer_of(loader_word word)
{
	return reinterpret_cast<T *>(word);
}
