// Base64 with the RFC 4648 alphabet. Decoding writes each group's bytes
// only after reading the group's four characters, and a group never yields
// more bytes than it has characters, so decoding in place is safe.
#include "base64.h"

#include <stdint.h>

namespace
{

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Value of a base64 digit, -1 for anything else.
int digit_value(char c)
{
	if (c >= 'A' && c <= 'Z')
		return c - 'A';
	if (c >= 'a' && c <= 'z')
		return c - 'a' + 26;
	if (c >= '0' && c <= '9')
		return c - '0' + 52;
	if (c == '+')
		return 62;
	if (c == '/')
		return 63;
	return -1;
}

// Reads the next character that is not white space; NUL at the end.
char next_char(const char *&p)
{
	while (is_space(*p))
		p++;
	char c = *p;
	if (c)
		p++;
	return c;
}

// One group of four characters: the digits, and how many of them are
// padding. Returns false on an invalid or incomplete group.
struct group {
	int value[4];
	int padding;
};

bool read_group(const char *&p, char first, group &g)
{
	g.padding = 0;
	char c = first;
	for (int i = 0; i < 4; i++) {
		if (i > 0)
			c = next_char(p);
		if (c == '=') {
			// Padding may only fill the last one or two places.
			if (i < 2)
				return false;
			g.padding++;
			g.value[i] = 0;
			continue;
		}
		if (g.padding)
			return false;
		g.value[i] = digit_value(c);
		if (g.value[i] < 0)
			return false;
	}
	return true;
}

} // namespace

int b64_encode(const void *src, size_t srclen, char *dest, size_t destsize)
{
	size_t textlen = (srclen + 2) / 3 * 4;
	if (srclen > (size_t)INT32_MAX / 4 * 3 || destsize < textlen + 1)
		return -1;
	const uint8_t *in = (const uint8_t *)src;
	char *out = dest;
	size_t i = 0;
	for (; i + 3 <= srclen; i += 3) {
		uint32_t v = ((uint32_t)in[i] << 16) | ((uint32_t)in[i + 1] << 8) | in[i + 2];
		*out++ = alphabet[(v >> 18) & 63];
		*out++ = alphabet[(v >> 12) & 63];
		*out++ = alphabet[(v >> 6) & 63];
		*out++ = alphabet[v & 63];
	}
	if (i < srclen) {
		uint32_t v = (uint32_t)in[i] << 16;
		if (i + 1 < srclen)
			v |= (uint32_t)in[i + 1] << 8;
		*out++ = alphabet[(v >> 18) & 63];
		*out++ = alphabet[(v >> 12) & 63];
		*out++ = i + 1 < srclen ? alphabet[(v >> 6) & 63] : '=';
		*out++ = '=';
	}
	*out = 0;
	return (int)textlen;
}

int b64_decode(const char *src, void *dest, size_t destsize)
{
	uint8_t *out = (uint8_t *)dest;
	size_t len = 0;
	const char *p = src;
	for (char c = next_char(p); c; c = next_char(p)) {
		group g;
		if (!read_group(p, c, g))
			return -1;
		uint32_t v = ((uint32_t)g.value[0] << 18) | ((uint32_t)g.value[1] << 12) | ((uint32_t)g.value[2] << 6) |
		             (uint32_t)g.value[3];
		int bytes = 3 - g.padding;
		if (len + (size_t)bytes > destsize || len + (size_t)bytes > (size_t)INT32_MAX)
			return -1;
		out[len++] = (uint8_t)(v >> 16);
		if (bytes > 1)
			out[len++] = (uint8_t)(v >> 8);
		if (bytes > 2)
			out[len++] = (uint8_t)v;
		// Padding ends the text: only white space may follow.
		if (g.padding && next_char(p))
			return -1;
		if (g.padding)
			break;
	}
	if (len < destsize)
		out[len] = 0;
	return (int)len;
}
