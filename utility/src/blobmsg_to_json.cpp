// Blobmsg to JSON text, written directly rather than through a json-c tree:
// the text is what callers want, and skipping the tree keeps the conversion
// cheap. The input is validated as a whole first, so the printer itself can
// read values without further checks and its recursion is bounded by the
// validator's depth limit.
#include "blobmsg_json.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace
{

// A growable text buffer; `failed` latches the first allocation failure.
struct text {
	char *data = nullptr;
	size_t len = 0;
	size_t cap = 0;
	bool failed = false;

	~text()
	{
		free(data);
	}

	bool reserve(size_t more)
	{
		if (failed)
			return false;
		if (len + more + 1 <= cap)
			return true;
		size_t want = cap ? cap * 2 : 256;
		while (want < len + more + 1)
			want *= 2;
		char *p = (char *)realloc(data, want);
		if (!p) {
			failed = true;
			return false;
		}
		data = p;
		cap = want;
		return true;
	}

	void put(const char *s, size_t n)
	{
		if (!reserve(n))
			return;
		memcpy(data + len, s, n);
		len += n;
	}

	void put(char c)
	{
		if (!reserve(1))
			return;
		data[len++] = c;
	}

	char *release()
	{
		if (failed || !reserve(0))
			return nullptr;
		data[len] = 0;
		char *p = data;
		data = nullptr;
		return p;
	}
};

void put_string(text &out, const char *s, size_t n)
{
	static const char hex[] = "0123456789abcdef";
	out.put('"');
	size_t run = 0; // start of the current run of bytes that need no escape
	for (size_t i = 0; i < n; i++) {
		unsigned char c = (unsigned char)s[i];
		if (c >= 0x20 && c != '"' && c != '\\')
			continue;
		out.put(s + run, i - run);
		run = i + 1;
		switch (c) {
		case '"':
			out.put("\\\"", 2);
			break;
		case '\\':
			out.put("\\\\", 2);
			break;
		case '\n':
			out.put("\\n", 2);
			break;
		case '\t':
			out.put("\\t", 2);
			break;
		case '\r':
			out.put("\\r", 2);
			break;
		case '\b':
			out.put("\\b", 2);
			break;
		case '\f':
			out.put("\\f", 2);
			break;
		default: {
			char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
			out.put(esc, sizeof(esc));
		}
		}
	}
	out.put(s + run, n - run);
	out.put('"');
}

void put_int(text &out, int64_t v)
{
	char digits[24];
	int len = snprintf(digits, sizeof(digits), "%" PRId64, v);
	out.put(digits, (size_t)len);
}

// The shortest form that reads back as the same double, always with a
// fraction or exponent so that it stays a double. JSON has no NaN or
// infinity; those print as null.
void put_double(text &out, double v)
{
	if (!isfinite(v)) {
		out.put("null", 4);
		return;
	}
	char digits[40];
	int len = 0;
	for (int precision = 15; precision <= 17; precision++) {
		len = snprintf(digits, sizeof(digits), "%.*g", precision, v);
		if (strtod(digits, nullptr) == v)
			break;
	}
	out.put(digits, (size_t)len);
	if (!strpbrk(digits, ".eE"))
		out.put(".0", 2);
}

void put_indent(text &out, int level)
{
	out.put('\n');
	for (int i = 0; i < level; i++)
		out.put('\t');
}

void put_value(text &out, const blob_attr *attr, int indent);

void put_container(text &out, const blob_attr *attr, bool object, int indent)
{
	out.put(object ? '{' : '[');
	const blob_attr *pos;
	size_t rem;
	bool first = true;
	blobmsg_for_each_attr(pos, attr, rem)
	{
		if (!first)
			out.put(',');
		first = false;
		if (indent >= 0)
			put_indent(out, indent + 1);
		if (object) {
			const char *name = blobmsg_name(pos);
			put_string(out, name, strlen(name));
			if (indent >= 0)
				out.put(": ", 2);
			else
				out.put(':');
		}
		put_value(out, pos, indent >= 0 ? indent + 1 : -1);
	}
	if (indent >= 0) {
		if (first)
			out.put(' ');
		else
			put_indent(out, indent);
	}
	out.put(object ? '}' : ']');
}

void put_value(text &out, const blob_attr *attr, int indent)
{
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_TABLE:
		put_container(out, attr, true, indent);
		break;
	case BLOBMSG_TYPE_ARRAY:
		put_container(out, attr, false, indent);
		break;
	case BLOBMSG_TYPE_STRING:
		put_string(out, blobmsg_get_string(attr), blobmsg_data_len(attr) - 1);
		break;
	case BLOBMSG_TYPE_INT64:
		put_int(out, (int64_t)blobmsg_get_u64(attr));
		break;
	case BLOBMSG_TYPE_INT32:
		put_int(out, (int32_t)blobmsg_get_u32(attr));
		break;
	case BLOBMSG_TYPE_INT16:
		put_int(out, (int16_t)blobmsg_get_u16(attr));
		break;
	case BLOBMSG_TYPE_INT8:
		if (blobmsg_get_u8(attr))
			out.put("true", 4);
		else
			out.put("false", 5);
		break;
	case BLOBMSG_TYPE_DOUBLE:
		put_double(out, blobmsg_get_double(attr));
		break;
	default:
		out.put("null", 4);
		break;
	}
}

bool is_container_type(int type)
{
	return type == BLOBMSG_TYPE_TABLE || type == BLOBMSG_TYPE_ARRAY;
}

// Validates what is about to be printed. The root head of a blob_buf is a
// plain attribute without a name header; anything else must be a blobmsg
// attribute.
bool printable(const blob_attr *attr, bool list)
{
	if (!attr || blob_raw_len(attr) < sizeof(blob_attr))
		return false;
	if (list && !is_container_type(blobmsg_type(attr)))
		return false;
	if (!blob_is_extended(attr))
		return is_container_type(blobmsg_type(attr)) &&
		       blobmsg_check_container(attr, blobmsg_type(attr) == BLOBMSG_TYPE_TABLE);
	return blobmsg_check_attr(attr, false);
}

} // namespace

char *blobmsg_format_json_indent(const blob_attr *attr, bool list, int indent)
{
	if (!printable(attr, list))
		return nullptr;
	text out;
	put_value(out, attr, indent < 0 ? -1 : indent);
	return out.release();
}

namespace
{

json_object *to_json(const blob_attr *attr);

json_object *container_to_json(const blob_attr *attr, bool object)
{
	json_object *obj = object ? json_object_new_object() : json_object_new_array();
	if (!obj)
		return nullptr;
	const blob_attr *pos;
	size_t rem;
	blobmsg_for_each_attr(pos, attr, rem)
	{
		json_object *val = to_json(pos);
		bool is_null = blobmsg_type(pos) == BLOBMSG_TYPE_UNSPEC ||
		               (blobmsg_type(pos) == BLOBMSG_TYPE_DOUBLE && !isfinite(blobmsg_get_double(pos)));
		if (!val && !is_null) {
			json_object_put(obj);
			return nullptr;
		}
		int rc = object ? json_object_object_add(obj, blobmsg_name(pos), val) : json_object_array_add(obj, val);
		if (rc != 0) {
			json_object_put(val);
			json_object_put(obj);
			return nullptr;
		}
	}
	return obj;
}

json_object *to_json(const blob_attr *attr)
{
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_TABLE:
		return container_to_json(attr, true);
	case BLOBMSG_TYPE_ARRAY:
		return container_to_json(attr, false);
	case BLOBMSG_TYPE_STRING:
		return json_object_new_string_len(blobmsg_get_string(attr), (int)blobmsg_data_len(attr) - 1);
	case BLOBMSG_TYPE_INT64:
		return json_object_new_int64((int64_t)blobmsg_get_u64(attr));
	case BLOBMSG_TYPE_INT32:
		return json_object_new_int((int32_t)blobmsg_get_u32(attr));
	case BLOBMSG_TYPE_INT16:
		return json_object_new_int((int16_t)blobmsg_get_u16(attr));
	case BLOBMSG_TYPE_INT8:
		return json_object_new_boolean(blobmsg_get_u8(attr) != 0);
	case BLOBMSG_TYPE_DOUBLE: {
		double v = blobmsg_get_double(attr);
		return isfinite(v) ? json_object_new_double(v) : nullptr;
	}
	default:
		return nullptr;
	}
}

} // namespace

json_object *blobmsg_to_json(const blob_attr *attr, bool list, bool *ok)
{
	if (ok)
		*ok = false;
	if (!printable(attr, list))
		return nullptr;
	json_object *obj = to_json(attr);
	bool is_null = blobmsg_type(attr) == BLOBMSG_TYPE_UNSPEC ||
	               (blobmsg_type(attr) == BLOBMSG_TYPE_DOUBLE && !isfinite(blobmsg_get_double(attr)));
	if (ok)
		*ok = obj || is_null;
	return obj;
}
