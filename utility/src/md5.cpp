// MD5 (RFC 1321). Words are read little-endian byte by byte, so the code
// gives the same digest on the big-endian target as on the build host.
#include "md5.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace
{

uint32_t rotl(uint32_t x, int n)
{
	// The count must stay between 1 and 31, since a shift by 32 is undefined; the table of shifts
	// holds 4 to 23.
	return (x << n) | (x >> (32 - n));
}

uint32_t load_le32(const uint8_t *p)
{
	// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
	// overflow when moved up 24 bits.
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void store_le32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
	p[2] = (uint8_t)(v >> 16);
	p[3] = (uint8_t)(v >> 24);
}

const uint32_t sines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rows are rounds and columns repeat every four steps: step 17 is in round 1 and takes
// shifts[1][1], 9.
const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void transform(uint32_t state[4], const uint8_t block[64])
{
	uint32_t x[16];
	for (int i = 0; i < 16; i++)
		x[i] = load_le32(block + 4 * i);
	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
	for (int i = 0; i < 64; i++) {
		int round = i / 16;
		uint32_t f;
		int k;
		switch (round) {
		case 0:
			f = (b & c) | (~b & d);
			k = i;
			break;
		case 1:
			f = (d & b) | (~d & c);
			// The multipliers 5, 3 and 7 are odd, so each round still uses all 16 words once, in
			// another order: steps 16, 17 and 18 read words 1, 6 and 11.
			k = (5 * i + 1) % 16;
			break;
		case 2:
			f = b ^ c ^ d;
			k = (3 * i + 5) % 16;
			break;
		default:
			f = c ^ (b | ~d);
			k = (7 * i) % 16;
			break;
		}
		// Computed before the variables shift along, as it needs the old a and b; the sums wrap
		// modulo 2^32 by design.
		uint32_t next = b + rotl(a + f + sines[i] + x[k], shifts[round][i % 4]);
		a = d;
		d = c;
		c = b;
		b = next;
	}
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

} // namespace

void md5_begin(md5_ctx *ctx)
{
	ctx->state[0] = 0x67452301;
	ctx->state[1] = 0xefcdab89;
	ctx->state[2] = 0x98badcfe;
	ctx->state[3] = 0x10325476;
	// Counts bytes; its remainder modulo 64 is also how much of ctx->block is filled.
	ctx->count = 0;
}

void md5_hash(const void *data, size_t len, md5_ctx *ctx)
{
	const uint8_t *in = (const uint8_t *)data;
	size_t used = (size_t)(ctx->count % 64);
	ctx->count += len;
	if (used) {
		// Tops up a partial block first: with 60 bytes held and 10 arriving, 4 complete it and 6
		// are left for the copy at the end.
		size_t take = 64 - used < len ? 64 - used : len;
		memcpy(ctx->block + used, in, take);
		in += take;
		len -= take;
		// Still short of a block; going on would let the last copy overwrite the start of what is
		// held.
		if (used + take < 64)
			return;
		transform(ctx->state, ctx->block);
	}
	for (; len >= 64; in += 64, len -= 64)
		transform(ctx->state, in);
	memcpy(ctx->block, in, len);
}

void md5_end(void *digest, md5_ctx *ctx)
{
	// Taken before padding, because md5_hash adds the padding to the count too.
	uint64_t bits = ctx->count * 8;
	static const uint8_t padding[64] = {0x80};
	size_t used = (size_t)(ctx->count % 64);
	// Pads to 8 bytes short of a block boundary, always by at least one byte: 3 held bytes get 53,
	// while 60 get 60 and spill into another block.
	size_t padlen = used < 56 ? 56 - used : 120 - used;
	md5_hash(padding, padlen, ctx);
	uint8_t length[8];
	store_le32(length, (uint32_t)bits);
	store_le32(length + 4, (uint32_t)(bits >> 32));
	// These 8 bytes complete the block, so the state is final afterwards.
	md5_hash(length, sizeof(length), ctx);
	for (int i = 0; i < 4; i++)
		store_le32((uint8_t *)digest + 4 * i, ctx->state[i]);
}

// Returns the number of bytes hashed, 0 for an empty file, or -1 with the digest left unwritten.
int64_t md5sum(const char *file, void *digest)
{
	int fd = open(file, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	md5_ctx ctx;
	md5_begin(&ctx);
	int64_t total = 0;
	uint8_t buf[256];
	for (;;) {
		ssize_t n = read(fd, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			// A digest of part of the file must not pass for the file's.
			close(fd);
			return -1;
		}
		if (n == 0)
			break;
		md5_hash(buf, (size_t)n, &ctx);
		total += n;
	}
	close(fd);
	md5_end(digest, &ctx);
	return total;
}
