// MD5 digests (RFC 1321).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

#define MD5_DIGEST_LEN 16

struct md5_ctx {
	uint32_t state[4];
	uint64_t count; // bytes hashed so far
	uint8_t block[64];
};

void md5_begin(struct md5_ctx *ctx);
void md5_hash(const void *data, size_t len, struct md5_ctx *ctx);
// Writes the 16-byte digest; the context must be begun again before reuse.
void md5_end(void *digest, struct md5_ctx *ctx);

// Digest of a whole file, read 256 bytes at a time, into the 16-byte
// digest. Returns the number of bytes read (0 for an empty file), or -1
// when the file cannot be opened or a read fails.
int64_t md5sum(const char *file, void *digest);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
