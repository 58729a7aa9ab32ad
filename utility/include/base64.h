// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <stddef.h>

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

// Room needed for the text of n bytes, NUL included.
#define B64_ENCODE_LEN(n) ((((n) + 2) / 3) * 4 + 1)
// Room enough for the bytes of a text of n characters, NUL included.
#define B64_DECODE_LEN(n) (((n) / 4) * 3 + 3)

// Writes the text of srclen bytes and a NUL into dest; returns the text
// length, or -1 when destsize cannot hold the text and its NUL.
int b64_encode(const void *src, size_t srclen, char *dest, size_t destsize);

// Decodes the NUL-ended text src into dest: white space is skipped
// anywhere, the text must come in complete groups of four with "=" only as
// padding of the last group, and nothing but white space may follow the
// padding. Returns the number of bytes, or -1 for invalid text or when the
// bytes do not fit in destsize. A NUL follows the bytes when room is left.
// src and dest may be the same buffer.
int b64_decode(const char *src, void *dest, size_t destsize);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
