// Conversion between blobmsg and JSON (json-c), one-to-one both ways:
//   object <-> table, array <-> array, string <-> string,
//   boolean <-> int8, integer <-> int32 (int64 when it does not fit),
//   double <-> double, null <-> unspec (no value).
// int16 and int64 print as JSON integers; a double always prints with a
// fraction or exponent so that it reads back as a double.
#pragma once

#include <json-c/json.h>

#include "blobmsg.h"

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

// Adds the members of a JSON object to the current table of buf. False
// when obj is not an object or the buffer cannot grow.
bool blobmsg_add_object(struct blob_buf *buf, json_object *obj);
// Adds one JSON value as a named attribute (name NULL inside arrays).
bool blobmsg_add_json_element(struct blob_buf *buf, const char *name, json_object *obj);
// Parses JSON text that must be an object and adds its members. False on
// text that does not parse, is not an object, or when the buffer cannot grow.
bool blobmsg_add_json_from_string(struct blob_buf *buf, const char *str);
// Same for the contents of a file.
bool blobmsg_add_json_from_file(struct blob_buf *buf, const char *file);

// JSON text of attr as a malloc'ed string (free with free()), or NULL when
// attr is malformed or memory runs out. With list true attr is a container
// (a blobmsg table or array, or the root head of a blob_buf) printed as an
// object or array; with list false attr is one blobmsg attribute whose
// value is printed. indent < 0 gives the compact form, indent >= 0 one
// member per line, indented by tabs starting at that level.
char *blobmsg_format_json_indent(const struct blob_attr *attr, bool list, int indent);

static inline char *blobmsg_format_json(const struct blob_attr *attr, bool list)
{
	return blobmsg_format_json_indent(attr, list, -1);
}

// The same conversion into a json-c tree (release with json_object_put), or
// NULL when attr is malformed. For JSON null the result is also NULL, so
// *ok tells the two apart when given.
json_object *blobmsg_to_json(const struct blob_attr *attr, bool list, bool *ok);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
