// Blobmsg attributes: validation, policy parsing and building.
//
// Validation is the one place that trusts nothing: it checks the name
// header, the type and the exact value size of every attribute, and walks
// containers to their end, so that code reading validated attributes
// through the inline getters never leaves the buffer.
#include "blobmsg.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace
{

bool check_attr(const blob_attr *attr, bool name, int depth);

// Members of a container: each well-formed, and together covering the whole
// payload (a walk that stops early means a member with a broken length).
bool check_members(const blob_attr *attr, bool named, int depth)
{
	if (depth > BLOBMSG_MAX_DEPTH)
		return false;
	const blob_attr *pos;
	size_t rem;
	// Table members carry names, but JSON allows an empty one, so an
	// empty name is well-formed here.
	(void)named;
	blobmsg_for_each_attr(pos, attr, rem)
	{
		if (!check_attr(pos, false, depth))
			return false;
	}
	return rem == 0;
}

bool check_header(const blob_attr *attr, bool name)
{
	if (!blob_is_extended(attr) || blob_len(attr) < sizeof(blobmsg_hdr))
		return false;
	const blobmsg_hdr *hdr = (const blobmsg_hdr *)blob_data(attr);
	size_t namelen = blobmsg_namelen(hdr);
	if (name && namelen == 0)
		return false;
	if (blob_align(sizeof(blobmsg_hdr) + namelen + 1) > blob_len(attr))
		return false;
	return hdr->name[namelen] == 0;
}

bool check_value(const blob_attr *attr, int depth)
{
	const char *data = (const char *)blobmsg_data(attr);
	size_t len = blobmsg_data_len(attr);
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_UNSPEC:
		return true;
	case BLOBMSG_TYPE_ARRAY:
		return check_members(attr, false, depth + 1);
	case BLOBMSG_TYPE_TABLE:
		return check_members(attr, true, depth + 1);
	case BLOBMSG_TYPE_STRING:
		return blob_value_fits(BLOB_ATTR_STRING, data, len);
	case BLOBMSG_TYPE_INT64:
		return blob_value_fits(BLOB_ATTR_INT64, data, len);
	case BLOBMSG_TYPE_DOUBLE:
		return blob_value_fits(BLOB_ATTR_DOUBLE, data, len);
	case BLOBMSG_TYPE_INT32:
		return blob_value_fits(BLOB_ATTR_INT32, data, len);
	case BLOBMSG_TYPE_INT16:
		return blob_value_fits(BLOB_ATTR_INT16, data, len);
	case BLOBMSG_TYPE_INT8:
		return blob_value_fits(BLOB_ATTR_INT8, data, len);
	default:
		return false;
	}
}

bool check_attr(const blob_attr *attr, bool name, int depth)
{
	return check_header(attr, name) && check_value(attr, depth);
}

} // namespace

bool blobmsg_check_attr(const blob_attr *attr, bool name)
{
	return attr && check_attr(attr, name, 0);
}

bool blobmsg_check_attr_len(const blob_attr *attr, bool name, size_t len)
{
	return attr && blob_walk_ok(attr, len) && check_attr(attr, name, 0);
}

bool blobmsg_check_container(const blob_attr *attr, bool name)
{
	return attr && check_members(attr, name, 0);
}

int blobmsg_check_array(const blob_attr *attr, int type)
{
	if (!attr)
		return -1;
	int kind = blobmsg_type(attr);
	if (kind != BLOBMSG_TYPE_ARRAY && kind != BLOBMSG_TYPE_TABLE)
		return -1;
	if (!check_members(attr, kind == BLOBMSG_TYPE_TABLE, 1))
		return -1;
	int count = 0;
	const blob_attr *pos;
	size_t rem;
	blobmsg_for_each_attr(pos, attr, rem)
	{
		if (type != BLOBMSG_TYPE_UNSPEC && blobmsg_type(pos) != type)
			return -1;
		count++;
	}
	return count;
}

bool blobmsg_policy_accepts(int policy_type, int type)
{
	if (policy_type == BLOBMSG_TYPE_UNSPEC)
		return true;
	if (policy_type == BLOBMSG_CAST_INT64)
		return type == BLOBMSG_TYPE_INT64 || type == BLOBMSG_TYPE_INT32 || type == BLOBMSG_TYPE_INT16 ||
		       type == BLOBMSG_TYPE_INT8;
	return policy_type == type;
}

int64_t blobmsg_cast_s64(const blob_attr *attr)
{
	if (!attr)
		return 0;
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_INT64:
		return (int64_t)blobmsg_get_u64(attr);
	case BLOBMSG_TYPE_INT32:
		return (int32_t)blobmsg_get_u32(attr);
	case BLOBMSG_TYPE_INT16:
		return (int16_t)blobmsg_get_u16(attr);
	case BLOBMSG_TYPE_INT8:
		return (int8_t)blobmsg_get_u8(attr);
	default:
		return 0;
	}
}

uint64_t blobmsg_cast_u64(const blob_attr *attr)
{
	return (uint64_t)blobmsg_cast_s64(attr);
}

int blobmsg_parse(const blobmsg_policy *policy, int count, blob_attr **tb, void *data, unsigned int len)
{
	if (count > 0)
		memset(tb, 0, sizeof(*tb) * (size_t)count);
	if (!data)
		return -EINVAL;
	blob_attr *pos;
	size_t rem = len;
	__blob_for_each_attr(pos, data, rem)
	{
		if (!blobmsg_check_attr(pos, false))
			return -1;
		const char *name = blobmsg_name(pos);
		int type = blobmsg_type(pos);
		for (int i = 0; i < count; i++) {
			if (tb[i] || !policy[i].name || !blobmsg_policy_accepts(policy[i].type, type))
				continue;
			if (strcmp(policy[i].name, name) == 0)
				tb[i] = pos;
		}
	}
	// A walk that stopped before the end met a member with a broken length.
	return rem == 0 ? 0 : -1;
}

int blobmsg_parse_array(const blobmsg_policy *policy, int count, blob_attr **tb, void *data, unsigned int len)
{
	if (count > 0)
		memset(tb, 0, sizeof(*tb) * (size_t)count);
	if (!data)
		return -EINVAL;
	blob_attr *pos;
	size_t rem = len;
	int i = 0;
	__blob_for_each_attr(pos, data, rem)
	{
		if (!blobmsg_check_attr(pos, false))
			return -1;
		if (i < count && blobmsg_policy_accepts(policy[i].type, blobmsg_type(pos)))
			tb[i] = pos;
		i++;
	}
	return rem == 0 ? 0 : -1;
}

namespace
{

// Appends a named attribute with room for payload_len value bytes (zeroed)
// and returns it, or NULL.
blob_attr *new_named(blob_buf *buf, int type, const char *name, size_t payload_len, void **value)
{
	if (!name)
		name = "";
	size_t namelen = strlen(name);
	if (namelen > UINT16_MAX)
		return nullptr;
	size_t hdrlen = blob_align(sizeof(blobmsg_hdr) + namelen + 1);
	if (payload_len > BLOB_ATTR_MAX_LEN || hdrlen + payload_len > BLOB_ATTR_MAX_LEN)
		return nullptr;
	blob_attr *attr = blob_new(buf, type, (int)(hdrlen + payload_len));
	if (!attr)
		return nullptr;
	// blob_new leaves the id plain; a blobmsg attribute is always extended.
	blob_be32_store(&attr->id_len, blob_be32_load(&attr->id_len) | BLOB_ATTR_EXTENDED);
	blobmsg_hdr *hdr = (blobmsg_hdr *)blob_data(attr);
	blob_be16_store(&hdr->namelen, (uint16_t)namelen);
	memcpy(hdr->name, name, namelen);
	*value = (char *)hdr + hdrlen;
	return attr;
}

} // namespace

int blobmsg_add_field(blob_buf *buf, int type, const char *name, const void *data, unsigned int len)
{
	void *value;
	if (!new_named(buf, type, name, len, &value))
		return -1;
	if (len)
		memcpy(value, data, len);
	return 0;
}

int blobmsg_add_blob(blob_buf *buf, const blob_attr *attr)
{
	return blobmsg_add_field(buf, blobmsg_type(attr), blobmsg_name(attr), blobmsg_data(attr),
	                         (unsigned int)blobmsg_data_len(attr));
}

void *blobmsg_open_nested(blob_buf *buf, const char *name, bool array)
{
	size_t parent = (size_t)((char *)buf->head - (char *)buf->buf);
	void *value;
	blob_attr *nested = new_named(buf, array ? BLOBMSG_TYPE_ARRAY : BLOBMSG_TYPE_TABLE, name, 0, &value);
	if (!nested)
		return nullptr;
	buf->head = nested;
	return (void *)(uintptr_t)(parent + 1);
}

// The reservation sits right behind the open container, outside of it,
// until it is finalised; so it never has to be searched for.
namespace
{

blob_attr *reservation(blob_buf *buf)
{
	return (blob_attr *)((char *)buf->head + blob_raw_len(buf->head));
}

} // namespace

void *blobmsg_alloc_string_buffer(blob_buf *buf, const char *name, unsigned int maxlen)
{
	void *value;
	size_t before = blob_raw_len(buf->head);
	blob_attr *attr = new_named(buf, BLOBMSG_TYPE_STRING, name, (size_t)maxlen + 1, &value);
	if (!attr)
		return nullptr;
	// Take it out of the container again; add_string_buffer puts it back
	// with its real length.
	blob_set_raw_len(buf->head, before);
	return value;
}

void *blobmsg_realloc_string_buffer(blob_buf *buf, unsigned int maxlen)
{
	blob_attr *attr = reservation(buf);
	size_t at = (size_t)((char *)attr - (char *)buf->buf);
	size_t hdrlen = blobmsg_hdrlen_of(attr);
	size_t need = at + blob_align(sizeof(blob_attr) + hdrlen + (size_t)maxlen + 1);
	if (need > BLOB_ATTR_MAX_LEN)
		return nullptr;
	if (need > (size_t)buf->buflen && !buf->grow(buf, (int)(need - (size_t)buf->buflen)))
		return nullptr;
	if (need > (size_t)buf->buflen)
		return nullptr;
	attr = reservation(buf);
	size_t raw = sizeof(blob_attr) + hdrlen + (size_t)maxlen + 1;
	blob_set_raw_len(attr, raw);
	char *value = (char *)blob_data(attr) + hdrlen;
	value[maxlen] = 0;
	return value;
}

void blobmsg_add_string_buffer(blob_buf *buf)
{
	blob_attr *attr = reservation(buf);
	size_t hdrlen = blobmsg_hdrlen_of(attr);
	char *value = (char *)blob_data(attr) + hdrlen;
	size_t room = blob_len(attr) - hdrlen; // text room plus the NUL byte
	size_t textlen = strnlen(value, room - 1);
	value[textlen] = 0;
	size_t raw = sizeof(blob_attr) + hdrlen + textlen + 1;
	blob_set_raw_len(attr, raw);
	memset(value + textlen + 1, 0, blob_align(raw) - raw);
	size_t head_len = blob_raw_len(buf->head) + blob_align(raw);
	blob_set_raw_len(buf->head, head_len);
}

int blobmsg_printf(blob_buf *buf, const char *name, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int len = vsnprintf(nullptr, 0, format, ap);
	va_end(ap);
	if (len < 0)
		return -1;
	char *room = (char *)blobmsg_alloc_string_buffer(buf, name, (unsigned int)len);
	if (!room)
		return -1;
	va_start(ap, format);
	vsnprintf(room, (size_t)len + 1, format, ap);
	va_end(ap);
	blobmsg_add_string_buffer(buf);
	return len;
}
