// Blobmsg: blob attributes with a name and a typed value, the argument and
// reply format of the bus.
//
// A blobmsg attribute is an extended blob attribute whose id is its type.
// Its payload starts with a name header: a 16-bit big-endian name length,
// the name and its NUL, padded to 4 bytes; the value follows. Array members
// have an empty name. Integers are big-endian, strings include their NUL, a
// double is the big-endian IEEE-754 bit pattern, a boolean is an 8-bit
// integer.
#pragma once

#include "blob.h"

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

enum blobmsg_type {
	BLOBMSG_TYPE_UNSPEC, // no value (JSON null)
	BLOBMSG_TYPE_ARRAY,
	BLOBMSG_TYPE_TABLE,
	BLOBMSG_TYPE_STRING,
	BLOBMSG_TYPE_INT64,
	BLOBMSG_TYPE_INT32,
	BLOBMSG_TYPE_INT16,
	BLOBMSG_TYPE_INT8,
	BLOBMSG_TYPE_DOUBLE,
	__BLOBMSG_TYPE_LAST,
	BLOBMSG_TYPE_LAST = __BLOBMSG_TYPE_LAST - 1,
	BLOBMSG_TYPE_BOOL = BLOBMSG_TYPE_INT8,
	// Policy-only type: accepts an attribute of any integer type.
	BLOBMSG_CAST_INT64 = __BLOBMSG_TYPE_LAST,
};

struct blobmsg_hdr {
	uint16_t namelen; // big-endian, without the NUL
	uint8_t name[];
};

// Argument policy entry: type 0 accepts any type, BLOBMSG_CAST_INT64 (9) any
// integer type, any other number only that type.
struct blobmsg_policy {
	const char *name;
	enum blobmsg_type type;
};

// Nesting limit of the validator and the JSON conversion; deeper input is
// treated as malformed so that no input can exhaust the stack.
#define BLOBMSG_MAX_DEPTH 128

// Accessors. They never read past the attribute's own length; on a
// malformed attribute the name is empty and the payload empty.

static inline size_t blobmsg_namelen(const struct blobmsg_hdr *hdr)
{
	return blob_be16_load(&hdr->namelen);
}

// Bytes of the name header (0 for an attribute without one, such as the
// root table of a blob_buf).
static inline size_t blobmsg_hdrlen_of(const struct blob_attr *attr)
{
	if (!blob_is_extended(attr) || blob_len(attr) < sizeof(struct blobmsg_hdr))
		return 0;
	return blob_align(sizeof(struct blobmsg_hdr) + blobmsg_namelen((const struct blobmsg_hdr *)blob_data(attr)) +
	                  1);
}

static inline bool blobmsg_hdr_fits(const struct blob_attr *attr)
{
	return blobmsg_hdrlen_of(attr) <= blob_len(attr);
}

static inline int blobmsg_type(const struct blob_attr *attr)
{
	return (int)blob_id(attr);
}

// The attribute's name; "" when it has no intact, NUL-ended name header.
static inline const char *blobmsg_name(const struct blob_attr *attr)
{
	if (blobmsg_hdrlen_of(attr) == 0 || !blobmsg_hdr_fits(attr))
		return "";
	const struct blobmsg_hdr *hdr = (const struct blobmsg_hdr *)blob_data(attr);
	if (hdr->name[blobmsg_namelen(hdr)] != 0)
		return "";
	return (const char *)hdr->name;
}

static inline void *blobmsg_data(const struct blob_attr *attr)
{
	char *data = (char *)blob_data(attr);
	if (blobmsg_hdr_fits(attr))
		data += blobmsg_hdrlen_of(attr);
	else
		data += blob_len(attr);
	return data;
}

// Bytes of the value.
static inline size_t blobmsg_data_len(const struct blob_attr *attr)
{
	if (!blobmsg_hdr_fits(attr))
		return 0;
	return blob_len(attr) - blobmsg_hdrlen_of(attr);
}

static inline size_t blobmsg_len(const struct blob_attr *attr)
{
	return blobmsg_data_len(attr);
}

// Getters: only for attributes whose type and length were checked
// (blobmsg_parse and blobmsg_check_attr do that). NULL gives 0 / NULL.

static inline uint8_t blobmsg_get_u8(const struct blob_attr *attr)
{
	return attr ? *(const uint8_t *)blobmsg_data(attr) : 0;
}

static inline bool blobmsg_get_bool(const struct blob_attr *attr)
{
	return blobmsg_get_u8(attr) != 0;
}

static inline uint16_t blobmsg_get_u16(const struct blob_attr *attr)
{
	return attr ? blob_be16_load(blobmsg_data(attr)) : 0;
}

static inline uint32_t blobmsg_get_u32(const struct blob_attr *attr)
{
	return attr ? blob_be32_load(blobmsg_data(attr)) : 0;
}

static inline uint64_t blobmsg_get_u64(const struct blob_attr *attr)
{
	return attr ? blob_be64_load(blobmsg_data(attr)) : 0;
}

static inline double blobmsg_get_double(const struct blob_attr *attr)
{
	if (!attr)
		return 0;
	uint64_t bits = blob_be64_load(blobmsg_data(attr));
	double d;
	memcpy(&d, &bits, sizeof(d));
	return d;
}

static inline char *blobmsg_get_string(const struct blob_attr *attr)
{
	return attr ? (char *)blobmsg_data(attr) : NULL;
}

// The value of an attribute of any integer type, sign-extended; 0 for
// other types.
int64_t blobmsg_cast_s64(const struct blob_attr *attr);
uint64_t blobmsg_cast_u64(const struct blob_attr *attr);

// Walking: the members of a table or array attribute (or of the root table
// head of a blob_buf), with the length checks of blob.h.
#define blobmsg_for_each_attr(pos, attr, rem)                                                                          \
	for (rem = (attr) ? blobmsg_data_len(attr) : 0, pos = (attr) ? (struct blob_attr *)blobmsg_data(attr) : NULL;  \
	     blob_walk_ok(pos, rem); rem -= blob_walk_step(pos, rem), pos = blob_next(pos))

// Members of a bare run (data, len), such as the payload handed to a method.
#define __blobmsg_for_each_attr(pos, data, len_in, rem)                                                                \
	for (rem = (len_in), pos = (struct blob_attr *)(data); blob_walk_ok(pos, rem);                                 \
	     rem -= blob_walk_step(pos, rem), pos = blob_next(pos))

// Validation. True when attr is a well-formed blobmsg attribute: an intact
// NUL-ended name header (a non-empty name when `name` is true), a known
// type, a value of that type's exact size (strings ending in NUL) and, for
// tables and arrays, members that are well-formed in turn (the whole
// payload covered), nested at most BLOBMSG_MAX_DEPTH deep. Members of a
// table may have an empty name, as JSON objects may have an empty key.
bool blobmsg_check_attr(const struct blob_attr *attr, bool name);
// Same, with the attribute's raw length known to lie within len bytes.
bool blobmsg_check_attr_len(const struct blob_attr *attr, bool name, size_t len);
// Checks an array (or table) and that all its members have the given type
// (BLOBMSG_TYPE_UNSPEC: any); returns the member count or -1.
int blobmsg_check_array(const struct blob_attr *attr, int type);
// True when every member of the container attr is well-formed (named when `name`).
bool blobmsg_check_container(const struct blob_attr *attr, bool name);

// True when a policy entry of type `policy_type` accepts an attribute of type `type`.
bool blobmsg_policy_accepts(int policy_type, int type);

// Clears tb[0..count-1], then stores in tb[i] the first member of the table
// payload (data, len) whose name equals policy[i].name and whose type the
// entry accepts (members with an empty name match no entry). Returns 0,
// -EINVAL when data is NULL, -1 at the first malformed member (entries
// found before it stay filled).
int blobmsg_parse(const struct blobmsg_policy *policy, int count, struct blob_attr **tb, void *data, unsigned int len);
// Positional form for array payloads: member i goes to tb[i] when
// policy[i] accepts its type. Same statuses.
int blobmsg_parse_array(const struct blobmsg_policy *policy, int count, struct blob_attr **tb, void *data,
                        unsigned int len);

// Building. Each returns 0, or -1 when the buffer cannot grow.

static inline int blobmsg_buf_init(struct blob_buf *buf)
{
	return blob_buf_init(buf, BLOBMSG_TYPE_TABLE);
}

// Appends a named attribute with len bytes of value copied from data
// (name NULL: empty, for array members).
int blobmsg_add_field(struct blob_buf *buf, int type, const char *name, const void *data, unsigned int len);

static inline int blobmsg_add_string(struct blob_buf *buf, const char *name, const char *string)
{
	return blobmsg_add_field(buf, BLOBMSG_TYPE_STRING, name, string, (unsigned int)strlen(string) + 1);
}

static inline int blobmsg_add_u8(struct blob_buf *buf, const char *name, uint8_t val)
{
	return blobmsg_add_field(buf, BLOBMSG_TYPE_INT8, name, &val, 1);
}

static inline int blobmsg_add_bool(struct blob_buf *buf, const char *name, bool val)
{
	return blobmsg_add_u8(buf, name, val ? 1 : 0);
}

static inline int blobmsg_add_u16(struct blob_buf *buf, const char *name, uint16_t val)
{
	uint8_t be[2];
	blob_be16_store(be, val);
	return blobmsg_add_field(buf, BLOBMSG_TYPE_INT16, name, be, sizeof(be));
}

static inline int blobmsg_add_u32(struct blob_buf *buf, const char *name, uint32_t val)
{
	uint8_t be[4];
	blob_be32_store(be, val);
	return blobmsg_add_field(buf, BLOBMSG_TYPE_INT32, name, be, sizeof(be));
}

static inline int blobmsg_add_u64(struct blob_buf *buf, const char *name, uint64_t val)
{
	uint8_t be[8];
	blob_be64_store(be, val);
	return blobmsg_add_field(buf, BLOBMSG_TYPE_INT64, name, be, sizeof(be));
}

static inline int blobmsg_add_double(struct blob_buf *buf, const char *name, double val)
{
	uint64_t bits;
	memcpy(&bits, &val, sizeof(bits));
	uint8_t be[8];
	blob_be64_store(be, bits);
	return blobmsg_add_field(buf, BLOBMSG_TYPE_DOUBLE, name, be, sizeof(be));
}

// A value-less attribute (JSON null).
static inline int blobmsg_add_null(struct blob_buf *buf, const char *name)
{
	return blobmsg_add_field(buf, BLOBMSG_TYPE_UNSPEC, name, NULL, 0);
}

// Appends a copy of the blobmsg attribute attr (name, type and value) under
// its own name.
int blobmsg_add_blob(struct blob_buf *buf, const struct blob_attr *attr);

// Opens a named table, or an array when `array` is true, and makes it the
// current container; returns the cookie for blob_nest_end (NULL when the
// buffer cannot grow; closing NULL is a no-op).
void *blobmsg_open_nested(struct blob_buf *buf, const char *name, bool array);

static inline void *blobmsg_open_table(struct blob_buf *buf, const char *name)
{
	return blobmsg_open_nested(buf, name, false);
}

static inline void *blobmsg_open_array(struct blob_buf *buf, const char *name)
{
	return blobmsg_open_nested(buf, name, true);
}

static inline void blobmsg_close_table(struct blob_buf *buf, void *cookie)
{
	blob_nest_end(buf, cookie);
}

static inline void blobmsg_close_array(struct blob_buf *buf, void *cookie)
{
	blob_nest_end(buf, cookie);
}

// Reserves a named string attribute with room for maxlen bytes of text
// (plus one byte kept for the NUL) and returns that room, or NULL. The
// reservation is not part of the buffer until blobmsg_add_string_buffer.
void *blobmsg_alloc_string_buffer(struct blob_buf *buf, const char *name, unsigned int maxlen);
// Widens the latest reservation to maxlen bytes of text; returns the
// (possibly moved) room, or NULL.
void *blobmsg_realloc_string_buffer(struct blob_buf *buf, unsigned int maxlen);
// Finalises the latest reservation with the text up to its first NUL (at
// most the reserved room) plus that NUL.
void blobmsg_add_string_buffer(struct blob_buf *buf);

// printf into a new string attribute; returns the text length or -1.
int blobmsg_printf(struct blob_buf *buf, const char *name, const char *format, ...)
        __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
