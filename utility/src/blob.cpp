// Building and parsing of blob attributes in a growable buffer.
//
// The buffer holds one root attribute. `head` is the innermost open
// container, and it is always the last container in the buffer, so new
// attributes go right behind its current end. A container's length grows as
// children are added to it; when a nested container closes, its parent is
// extended to cover it. Nesting cookies are buffer offsets (plus one, so
// that NULL can mean failure), which stay valid when the storage moves.
#include "blob.h"

#include <errno.h>
#include <stdlib.h>

namespace
{

void set_header(blob_attr *attr, unsigned int id, size_t raw_len, bool extended)
{
	uint32_t word = ((id << BLOB_ATTR_ID_SHIFT) & BLOB_ATTR_ID_MASK) | ((uint32_t)raw_len & BLOB_ATTR_LEN_MASK);
	if (extended)
		word |= BLOB_ATTR_EXTENDED;
	blob_be32_store(&attr->id_len, word);
}

size_t offset_of(const blob_buf *buf, const void *p)
{
	return (size_t)((const char *)p - (const char *)buf->buf);
}

blob_attr *at_offset(const blob_buf *buf, size_t offset)
{
	return (blob_attr *)((char *)buf->buf + offset);
}

// Where the next attribute goes: right behind the open container.
size_t end_offset(const blob_buf *buf)
{
	return offset_of(buf, buf->head) + blob_raw_len(buf->head);
}

bool default_grow(blob_buf *buf, int minlen)
{
	return blob_buf_grow(buf, minlen);
}

} // namespace

bool blob_buf_grow(blob_buf *buf, int minlen)
{
	if (minlen <= 0)
		return true;
	size_t head_off = buf->head ? offset_of(buf, buf->head) : 0;
	size_t want = (size_t)buf->buflen + (size_t)minlen;
	size_t doubled = (size_t)buf->buflen * 2;
	size_t len = doubled > want ? doubled : want;
	len = (len + 255) & ~(size_t)255;
	// No attribute can be longer than its 24-bit length field, so neither
	// can the buffer that holds the root.
	if (want > (size_t)BLOB_ATTR_MAX_LEN)
		return false;
	if (len > (size_t)BLOB_ATTR_MAX_LEN)
		len = BLOB_ATTR_MAX_LEN;
	void *p = realloc(buf->buf, len);
	if (!p)
		return false;
	memset((char *)p + buf->buflen, 0, len - (size_t)buf->buflen);
	buf->buf = p;
	buf->buflen = (int)len;
	if (buf->head)
		buf->head = at_offset(buf, head_off);
	return true;
}

namespace
{

// Makes room for len more bytes behind the open container; false when the
// buffer cannot grow or the container would outgrow the length field.
bool reserve(blob_buf *buf, size_t at, size_t len)
{
	if (len > BLOB_ATTR_MAX_LEN || blob_raw_len(buf->head) + len > BLOB_ATTR_MAX_LEN)
		return false;
	size_t need = at + len;
	if (need <= (size_t)buf->buflen)
		return true;
	if (!buf->grow)
		buf->grow = default_grow;
	return buf->grow(buf, (int)(need - (size_t)buf->buflen)) && need <= (size_t)buf->buflen;
}

// Appends an attribute of raw length raw_len to the open container.
blob_attr *add_attr(blob_buf *buf, unsigned int id, size_t raw_len, bool extended)
{
	size_t at = end_offset(buf);
	size_t padded = blob_align(raw_len);
	if (!reserve(buf, at, padded))
		return nullptr;
	blob_attr *attr = at_offset(buf, at);
	memset(attr, 0, padded);
	set_header(attr, id, raw_len, extended);
	blob_set_raw_len(buf->head, blob_raw_len(buf->head) + padded);
	return attr;
}

} // namespace

int blob_buf_init(blob_buf *buf, int id)
{
	if (!buf->grow)
		buf->grow = default_grow;
	buf->head = nullptr;
	if (!buf->buf || buf->buflen < (int)sizeof(blob_attr)) {
		if (!buf->grow(buf, 256) || buf->buflen < (int)sizeof(blob_attr))
			return -ENOMEM;
	}
	buf->head = (blob_attr *)buf->buf;
	set_header(buf->head, (unsigned int)id, sizeof(blob_attr), false);
	return 0;
}

void blob_buf_free(blob_buf *buf)
{
	free(buf->buf);
	buf->buf = nullptr;
	buf->head = nullptr;
	buf->buflen = 0;
}

blob_attr *blob_new(blob_buf *buf, int id, int payload)
{
	if (payload < 0)
		return nullptr;
	return add_attr(buf, (unsigned int)id, sizeof(blob_attr) + (size_t)payload, false);
}

blob_attr *blob_put(blob_buf *buf, int id, const void *ptr, unsigned int len)
{
	if (len > BLOB_ATTR_MAX_LEN)
		return nullptr;
	blob_attr *attr = blob_new(buf, id, (int)len);
	if (attr && len)
		memcpy(blob_data(attr), ptr, len);
	return attr;
}

blob_attr *blob_put_raw(blob_buf *buf, const void *ptr, unsigned int len)
{
	if (len < sizeof(blob_attr) || len > BLOB_ATTR_MAX_LEN)
		return nullptr;
	size_t at = end_offset(buf);
	size_t padded = blob_align(len);
	if (!reserve(buf, at, padded))
		return nullptr;
	blob_attr *attr = at_offset(buf, at);
	memset((char *)attr + len, 0, padded - len);
	memcpy(attr, ptr, len);
	blob_set_raw_len(buf->head, blob_raw_len(buf->head) + padded);
	return attr;
}

void *blob_nest_start(blob_buf *buf, int id)
{
	size_t parent = offset_of(buf, buf->head);
	blob_attr *nested = add_attr(buf, (unsigned int)id, sizeof(blob_attr), false);
	if (!nested)
		return nullptr;
	// The parent already counts the nested header; the rest is added on close.
	buf->head = nested;
	return (void *)(uintptr_t)(parent + 1);
}

void blob_nest_end(blob_buf *buf, void *cookie)
{
	if (!cookie)
		return;
	blob_attr *closed = buf->head;
	blob_attr *parent = at_offset(buf, (size_t)(uintptr_t)cookie - 1);
	size_t end = offset_of(buf, closed) + blob_pad_len(closed);
	blob_set_raw_len(parent, end - offset_of(buf, parent));
	buf->head = parent;
}

bool blob_check_type(const void *ptr, unsigned int len, int type)
{
	return blob_value_fits(type, ptr, len);
}

namespace
{

bool info_accepts(const blob_attr_info *info, const blob_attr *attr)
{
	size_t len = blob_len(attr);
	if (info->type != BLOB_ATTR_UNSPEC && !blob_check_type(blob_data(attr), (unsigned int)len, (int)info->type))
		return false;
	if (len < info->minlen || (info->maxlen && len > info->maxlen))
		return false;
	return !info->validate || info->validate(info, attr);
}

} // namespace

namespace
{

// The one walk of attributes by id. Lenient: attributes info refuses are
// passed over. Strict: the first attribute of a wanted id that info refuses,
// or a walk that ends before the data does, fails the whole parse.
int parse_by_id(const void *data, size_t len, blob_attr **tb, const blob_attr_info *info, int max, bool strict)
{
	if (max <= 0)
		return 0;
	memset(tb, 0, sizeof(*tb) * (size_t)max);
	if (!data)
		return 0;
	int found = 0;
	blob_attr *pos;
	size_t rem = len;
	__blob_for_each_attr(pos, data, rem)
	{
		unsigned int id = blob_id(pos);
		if (id >= (unsigned int)max || tb[id])
			continue;
		if (info && !info_accepts(&info[id], pos)) {
			if (strict)
				return -EINVAL;
			continue;
		}
		tb[id] = pos;
		found++;
	}
	return strict && rem != 0 ? -EINVAL : found;
}

} // namespace

int blob_parse_untrusted(const void *data, size_t len, blob_attr **tb, const blob_attr_info *info, int max)
{
	return parse_by_id(data, len, tb, info, max, false);
}

int blob_parse_strict(const void *data, size_t len, blob_attr **tb, const blob_attr_info *info, int max)
{
	return parse_by_id(data, len, tb, info, max, true);
}

int blob_parse(blob_attr *attr, blob_attr **tb, const blob_attr_info *info, int max)
{
	if (!attr)
		return blob_parse_untrusted(nullptr, 0, tb, info, max);
	return blob_parse_untrusted(blob_data(attr), blob_len(attr), tb, info, max);
}

blob_attr *blob_memdup(const blob_attr *attr)
{
	if (blob_raw_len(attr) < sizeof(blob_attr))
		return nullptr;
	size_t len = blob_pad_len(attr);
	blob_attr *copy = (blob_attr *)malloc(len);
	if (!copy)
		return nullptr;
	memcpy(copy, attr, blob_raw_len(attr));
	memset((char *)copy + blob_raw_len(attr), 0, len - blob_raw_len(attr));
	return copy;
}

bool blob_attr_equal(const blob_attr *a, const blob_attr *b)
{
	if (!a || !b)
		return a == b;
	if (blob_raw_len(a) != blob_raw_len(b))
		return false;
	return memcmp(a, b, blob_raw_len(a)) == 0;
}
