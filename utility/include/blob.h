// Blob attributes: a tree of type-length-value records in one flat buffer.
//
// Every attribute starts with a 32-bit big-endian word: bit 31 marks an
// extended attribute (one that carries a name header, see blobmsg.h), bits
// 24..30 hold the id and bits 0..23 the length of the attribute including
// this word. Attributes are padded to 4 bytes; a container's payload is a run
// of attributes. All numbers are big-endian on the wire whatever the host.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

enum {
	BLOB_ATTR_UNSPEC,
	BLOB_ATTR_NESTED,
	BLOB_ATTR_BINARY,
	BLOB_ATTR_STRING,
	BLOB_ATTR_INT8,
	BLOB_ATTR_INT16,
	BLOB_ATTR_INT32,
	BLOB_ATTR_INT64,
	BLOB_ATTR_DOUBLE,
	BLOB_ATTR_LAST
};

#define BLOB_ATTR_ID_MASK 0x7f000000u
#define BLOB_ATTR_ID_SHIFT 24
#define BLOB_ATTR_LEN_MASK 0x00ffffffu
#define BLOB_ATTR_ALIGN 4
#define BLOB_ATTR_EXTENDED 0x80000000u
#define BLOB_ATTR_MAX_LEN BLOB_ATTR_LEN_MASK

struct blob_attr {
	uint32_t id_len; // big-endian
	char data[];
};

// Validation entry for blob_parse: an attribute of id i is accepted into
// tb[i] when its type matches (BLOB_ATTR_UNSPEC: any), its payload length
// lies within [minlen, maxlen] (maxlen 0: no limit) and validate, when given,
// agrees.
struct blob_attr_info {
	unsigned int type;
	unsigned int minlen;
	unsigned int maxlen;
	bool (*validate)(const struct blob_attr_info *info, const struct blob_attr *attr);
};

// The one table of value sizes, for blob and blobmsg attributes and the
// bus's frame fields alike: each integer type has its exact size, a double
// 8 bytes, and a string at least its NUL, which must be the last byte, so
// that a reader's text never runs past the value. A NUL before it only
// ends the text early, as it does for every C reader. Other types hold
// anything.
static inline bool blob_value_fits(int type, const void *data, size_t len)
{
	switch (type) {
	case BLOB_ATTR_INT8:
		return len == 1;
	case BLOB_ATTR_INT16:
		return len == 2;
	case BLOB_ATTR_INT32:
		return len == 4;
	case BLOB_ATTR_INT64:
	case BLOB_ATTR_DOUBLE:
		return len == 8;
	case BLOB_ATTR_STRING:
		return len >= 1 && ((const char *)data)[len - 1] == 0;
	default:
		return true;
	}
}

// Growable buffer holding one root attribute. `head` is the container that
// new attributes are appended to; `grow` enlarges the storage by at least
// the given number of bytes and returns false when it cannot.
struct blob_buf {
	struct blob_attr *head;
	bool (*grow)(struct blob_buf *buf, int minlen);
	int buflen;
	void *buf;
};

static inline uint32_t blob_be32_load(const void *p)
{
	const uint8_t *b = (const uint8_t *)p;
	return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

static inline void blob_be32_store(void *p, uint32_t v)
{
	uint8_t *b = (uint8_t *)p;
	b[0] = (uint8_t)(v >> 24);
	b[1] = (uint8_t)(v >> 16);
	b[2] = (uint8_t)(v >> 8);
	b[3] = (uint8_t)v;
}

static inline uint16_t blob_be16_load(const void *p)
{
	const uint8_t *b = (const uint8_t *)p;
	return (uint16_t)((b[0] << 8) | b[1]);
}

static inline void blob_be16_store(void *p, uint16_t v)
{
	uint8_t *b = (uint8_t *)p;
	b[0] = (uint8_t)(v >> 8);
	b[1] = (uint8_t)v;
}

static inline uint64_t blob_be64_load(const void *p)
{
	const uint8_t *b = (const uint8_t *)p;
	return ((uint64_t)blob_be32_load(b) << 32) | blob_be32_load(b + 4);
}

static inline void blob_be64_store(void *p, uint64_t v)
{
	uint8_t *b = (uint8_t *)p;
	blob_be32_store(b, (uint32_t)(v >> 32));
	blob_be32_store(b + 4, (uint32_t)v);
}

// Accessors. They read only the header word, so the caller must know that
// at least 4 bytes of the attribute lie inside its buffer (the walkers below
// guarantee that for every attribute they hand out).

static inline void *blob_data(const struct blob_attr *attr)
{
	return (void *)attr->data;
}

static inline unsigned int blob_id(const struct blob_attr *attr)
{
	return (blob_be32_load(&attr->id_len) & BLOB_ATTR_ID_MASK) >> BLOB_ATTR_ID_SHIFT;
}

static inline bool blob_is_extended(const struct blob_attr *attr)
{
	return (blob_be32_load(&attr->id_len) & BLOB_ATTR_EXTENDED) != 0;
}

// Length of the attribute including its header word.
static inline size_t blob_raw_len(const struct blob_attr *attr)
{
	return blob_be32_load(&attr->id_len) & BLOB_ATTR_LEN_MASK;
}

// len rounded up to the 4-byte alignment of attributes.
static inline size_t blob_align(size_t len)
{
	return (len + BLOB_ATTR_ALIGN - 1) & ~(size_t)(BLOB_ATTR_ALIGN - 1);
}

// Rewrites the length in attr's header word, keeping its id and extended bit.
static inline void blob_set_raw_len(struct blob_attr *attr, size_t raw_len)
{
	uint32_t word = blob_be32_load(&attr->id_len) & ~BLOB_ATTR_LEN_MASK;
	blob_be32_store(&attr->id_len, word | ((uint32_t)raw_len & BLOB_ATTR_LEN_MASK));
}

// Length of the payload (0 for a malformed attribute shorter than its header).
static inline size_t blob_len(const struct blob_attr *attr)
{
	size_t raw = blob_raw_len(attr);
	return raw > sizeof(struct blob_attr) ? raw - sizeof(struct blob_attr) : 0;
}

// Raw length rounded up to the 4-byte alignment: the distance to the next attribute.
static inline size_t blob_pad_len(const struct blob_attr *attr)
{
	return blob_align(blob_raw_len(attr));
}

static inline struct blob_attr *blob_next(const struct blob_attr *attr)
{
	return (struct blob_attr *)((char *)attr + blob_pad_len(attr));
}

static inline uint8_t blob_get_u8(const struct blob_attr *attr)
{
	return *(const uint8_t *)attr->data;
}

static inline bool blob_get_bool(const struct blob_attr *attr)
{
	return blob_get_u8(attr) != 0;
}

static inline uint16_t blob_get_u16(const struct blob_attr *attr)
{
	return blob_be16_load(attr->data);
}

static inline uint32_t blob_get_u32(const struct blob_attr *attr)
{
	return blob_be32_load(attr->data);
}

static inline uint64_t blob_get_u64(const struct blob_attr *attr)
{
	return blob_be64_load(attr->data);
}

static inline int32_t blob_get_int32(const struct blob_attr *attr)
{
	return (int32_t)blob_get_u32(attr);
}

static inline const char *blob_get_string(const struct blob_attr *attr)
{
	return attr->data;
}

// Walking. An attribute is handed out only when its header lies inside the
// bytes left, its length covers at least the header and does not run past
// the bytes left; the walk stops at the first one that fails.

static inline bool blob_walk_ok(const struct blob_attr *pos, size_t rem)
{
	return rem >= sizeof(struct blob_attr) && blob_raw_len(pos) >= sizeof(struct blob_attr) &&
	       blob_raw_len(pos) <= rem;
}

// Bytes the walk advances past pos; never more than what is left, so an
// unpadded last attribute ends the walk cleanly.
static inline size_t blob_walk_step(const struct blob_attr *pos, size_t rem)
{
	size_t pad = blob_pad_len(pos);
	return pad < rem ? pad : rem;
}

// Walks the attributes of the run (data, len); rem counts the bytes left and
// is 0 at the end when the whole run was well-formed.
#define __blob_for_each_attr(pos, data, rem)                                                                           \
	for (pos = (struct blob_attr *)(data); blob_walk_ok(pos, rem);                                                 \
	     rem -= blob_walk_step(pos, rem), pos = blob_next(pos))

// Walks the payload of the container attribute attr (none when attr is NULL).
#define blob_for_each_attr(pos, attr, rem)                                                                             \
	for (rem = (attr) ? blob_len(attr) : 0, pos = (attr) ? (struct blob_attr *)blob_data(attr) : NULL;             \
	     blob_walk_ok(pos, rem); rem -= blob_walk_step(pos, rem), pos = blob_next(pos))

// Building. Pointers into the buffer are invalidated by any later addition
// that has to grow it.

// Resets buf and opens its root attribute with the given id; 0 or -ENOMEM.
int blob_buf_init(struct blob_buf *buf, int id);
// Frees the storage; buf can be initialised again afterwards.
void blob_buf_free(struct blob_buf *buf);
// Grows the storage by at least minlen bytes; false when out of memory.
bool blob_buf_grow(struct blob_buf *buf, int minlen);

// Appends an attribute with room for payload bytes (zeroed) to the current
// container and returns it, or NULL when the buffer cannot grow.
struct blob_attr *blob_new(struct blob_buf *buf, int id, int payload);
// Appends an attribute with a copy of len bytes of payload.
struct blob_attr *blob_put(struct blob_buf *buf, int id, const void *ptr, unsigned int len);
// Appends a copy of a whole attribute (header included).
struct blob_attr *blob_put_raw(struct blob_buf *buf, const void *ptr, unsigned int len);

// Opens a nested container of the given id; returns a cookie for
// blob_nest_end, or NULL when the buffer cannot grow (closing NULL is a no-op).
void *blob_nest_start(struct blob_buf *buf, int id);
void blob_nest_end(struct blob_buf *buf, void *cookie);

static inline struct blob_attr *blob_put_string(struct blob_buf *buf, int id, const char *str)
{
	return blob_put(buf, id, str, (unsigned int)strlen(str) + 1);
}

static inline struct blob_attr *blob_put_u8(struct blob_buf *buf, int id, uint8_t val)
{
	return blob_put(buf, id, &val, sizeof(val));
}

static inline struct blob_attr *blob_put_u16(struct blob_buf *buf, int id, uint16_t val)
{
	uint8_t be[2];
	blob_be16_store(be, val);
	return blob_put(buf, id, be, sizeof(be));
}

static inline struct blob_attr *blob_put_u32(struct blob_buf *buf, int id, uint32_t val)
{
	uint8_t be[4];
	blob_be32_store(be, val);
	return blob_put(buf, id, be, sizeof(be));
}

static inline struct blob_attr *blob_put_u64(struct blob_buf *buf, int id, uint64_t val)
{
	uint8_t be[8];
	blob_be64_store(be, val);
	return blob_put(buf, id, be, sizeof(be));
}

static inline struct blob_attr *blob_put_int32(struct blob_buf *buf, int id, int32_t val)
{
	return blob_put_u32(buf, id, (uint32_t)val);
}

// Parsing of plain (unnamed) attributes by id: clears tb[0..max-1], then
// stores in tb[id] the first attribute of each id below max that info
// accepts (any attribute of that id when info is NULL). Returns the number
// of attributes stored.
int blob_parse(struct blob_attr *attr, struct blob_attr **tb, const struct blob_attr_info *info, int max);
// Same for a bare run of attributes (data, len).
int blob_parse_untrusted(const void *data, size_t len, struct blob_attr **tb, const struct blob_attr_info *info,
                         int max);
// Same, for a message that must be well-formed as a whole (a frame off a
// socket): the first attribute of an id below max that info refuses, or a
// member whose length runs past the data, fails it with -EINVAL (tb may
// then hold entries found before). Later attributes of an id already found
// are passed over unchecked, as in the lenient parse.
int blob_parse_strict(const void *data, size_t len, struct blob_attr **tb, const struct blob_attr_info *info, int max);

// True when len bytes at ptr are a well-formed payload of the blob type
// (integers of their exact size, strings ending in NUL).
bool blob_check_type(const void *ptr, unsigned int len, int type);

// A malloc'ed copy of the whole attribute (free with free()), or NULL.
struct blob_attr *blob_memdup(const struct blob_attr *attr);
// Byte-wise equality of two attributes (both NULL counts as equal).
bool blob_attr_equal(const struct blob_attr *a, const struct blob_attr *b);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
