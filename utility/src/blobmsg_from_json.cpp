// JSON (json-c) to blobmsg. Each JSON type maps to one blobmsg type, so the
// conversion back gives the same document.
#include "blobmsg_json.h"
#include "json_ptr.h"

namespace
{

// Declared early because containers and their elements recurse into each other.
bool add_element(blob_buf *buf, const char *name, json_object *obj, int depth);

// A failure stops at once, but members added before it stay in the buffer.
bool add_members(blob_buf *buf, json_object *obj, int depth)
{
	json_object_object_foreach(obj, key, val)
	{
		if (!add_element(buf, key, val, depth))
			return false;
	}
	return true;
}

bool add_elements(blob_buf *buf, json_object *obj, int depth)
{
	size_t count = json_object_array_length(obj);
	for (size_t i = 0; i < count; i++) {
		// Array elements have no name; the null pointer is stored as an empty one.
		if (!add_element(buf, nullptr, json_object_array_get_idx(obj, i), depth))
			return false;
	}
	return true;
}

bool add_container(blob_buf *buf, const char *name, json_object *obj, bool array, int depth)
{
	// The same limit as in blobmsg_check_attr, so a container nested too deeply for validation is
	// not built. It also bounds the recursion.
	if (depth >= BLOBMSG_MAX_DEPTH)
		return false;
	void *cookie = blobmsg_open_nested(buf, name, array);
	if (!cookie)
		return false;
	bool ok = array ? add_elements(buf, obj, depth + 1) : add_members(buf, obj, depth + 1);
	// Closed even when a child failed, so that buf->head points to the parent again and the
	// caller's own container can be closed properly.
	blob_nest_end(buf, cookie);
	return ok;
}

// Takes the smaller type where the value fits: 2147483647 is stored in 32 bits, 2147483648 in 64.
// Negative values keep their bit pattern, so -1 comes back as -1 through blobmsg_cast_s64.
bool add_integer(blob_buf *buf, const char *name, json_object *obj)
{
	int64_t val = json_object_get_int64(obj);
	if (val >= INT32_MIN && val <= INT32_MAX)
		return blobmsg_add_u32(buf, name, (uint32_t)(int32_t)val) == 0;
	return blobmsg_add_u64(buf, name, (uint64_t)val) == 0;
}

bool add_string(blob_buf *buf, const char *name, json_object *obj)
{
	// The length, not strlen: a JSON string may hold \u0000.
	int len = json_object_get_string_len(obj);
	const char *text = json_object_get_string(obj);
	char *room = (char *)blobmsg_alloc_string_buffer(buf, name, (unsigned int)len);
	if (!room)
		return false;
	memcpy(room, text, (size_t)len);
	room[len] = 0;
	// Finalised by hand: add_string_buffer would stop at an inner NUL.
	blob_attr *attr = (blob_attr *)((char *)buf->head + blob_raw_len(buf->head));
	size_t raw = (size_t)(room + len + 1 - (char *)attr);
	blob_set_raw_len(attr, raw);
	size_t padded = blob_align(raw);
	memset((char *)attr + raw, 0, padded - raw);
	blob_set_raw_len(buf->head, blob_raw_len(buf->head) + padded);
	return true;
}

bool add_element(blob_buf *buf, const char *name, json_object *obj, int depth)
{
	switch (json_object_get_type(obj)) {
	// json-c represents a JSON null as a null pointer, so obj may be null here.
	case json_type_null:
		return blobmsg_add_null(buf, name) == 0;
	case json_type_boolean:
		return blobmsg_add_u8(buf, name, json_object_get_boolean(obj) ? 1 : 0) == 0;
	case json_type_int:
		return add_integer(buf, name, obj);
	case json_type_double:
		return blobmsg_add_double(buf, name, json_object_get_double(obj)) == 0;
	case json_type_string:
		return add_string(buf, name, obj);
	case json_type_object:
		return add_container(buf, name, obj, false, depth);
	case json_type_array:
		return add_container(buf, name, obj, true, depth);
	}
	return false;
}

// The whole text must be one JSON value: trailing text other than white
// space is refused rather than silently dropped.
json_object *parse_whole(const char *str)
{
	json_tokener *tok = json_tokener_new();
	if (!tok)
		return nullptr;
	size_t len = strlen(str);
	// The cast relies on the caller having limited the length to INT32_MAX.
	json_object *obj = json_tokener_parse_ex(tok, str, (int)len);
	if (obj) {
		// With {"a":1} x the scan stops at the x, index 8, while len is 9, so the object is
		// released and the text refused.
		size_t used = json_tokener_get_parse_end(tok);
		while (used < len && (str[used] == ' ' || str[used] == '\t' || str[used] == '\n' || str[used] == '\r'))
			used++;
		if (used != len) {
			json_object_put(obj);
			obj = nullptr;
		}
	}
	json_tokener_free(tok);
	return obj;
}

} // namespace

bool blobmsg_add_json_element(blob_buf *buf, const char *name, json_object *obj)
{
	return add_element(buf, name, obj, 0);
}

// Puts the members straight into the open container, without a table around them. On failure the
// members already added remain.
bool blobmsg_add_object(blob_buf *buf, json_object *obj)
{
	if (!json_object_is_type(obj, json_type_object))
		return false;
	return add_members(buf, obj, 0);
}

bool blobmsg_add_json_from_string(blob_buf *buf, const char *str)
{
	if (!str || strlen(str) > INT32_MAX)
		return false;
	json_ptr obj(parse_whole(str));
	return obj && blobmsg_add_object(buf, obj.get());
}

bool blobmsg_add_json_from_file(blob_buf *buf, const char *file)
{
	json_ptr obj(json_object_from_file(file));
	return obj && blobmsg_add_object(buf, obj.get());
}
