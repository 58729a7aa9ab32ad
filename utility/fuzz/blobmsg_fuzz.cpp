// Arbitrary bytes as a blobmsg table payload, as a root attribute and as a
// plain blob run: parsing, walking, validation and the JSON conversion must
// stay inside the bytes and give a defined result.
#include "blobmsg_json.h"

#include <cstdlib>
#include <cstring>

namespace
{

const blobmsg_policy policy[] = {
        {"a", BLOBMSG_TYPE_UNSPEC}, {"b", BLOBMSG_TYPE_STRING}, {"c", BLOBMSG_TYPE_INT32}, {"d", BLOBMSG_CAST_INT64},
        {"e", BLOBMSG_TYPE_TABLE},  {"f", BLOBMSG_TYPE_ARRAY},  {"", BLOBMSG_TYPE_DOUBLE}, {"g", BLOBMSG_TYPE_BOOL},
};
constexpr int policy_count = sizeof(policy) / sizeof(policy[0]);

volatile uint64_t sink;

void consume(uint64_t v)
{
	sink = sink + v;
}

// Reads a validated value the way a method handler would.
void use_value(const blob_attr *attr)
{
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_STRING:
		consume(strlen(blobmsg_get_string(attr)));
		break;
	case BLOBMSG_TYPE_INT64:
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT16:
	case BLOBMSG_TYPE_INT8:
		consume(blobmsg_cast_u64(attr));
		break;
	case BLOBMSG_TYPE_DOUBLE:
		consume((uint64_t)(blobmsg_get_double(attr) != 0));
		break;
	case BLOBMSG_TYPE_TABLE:
	case BLOBMSG_TYPE_ARRAY: {
		const blob_attr *pos;
		size_t rem;
		blobmsg_for_each_attr(pos, attr, rem) use_value(pos);
		break;
	}
	}
}

void format(const blob_attr *attr, bool list)
{
	char *text = blobmsg_format_json(attr, list);
	if (text)
		consume(strlen(text));
	free(text);
	text = blobmsg_format_json_indent(attr, list, 0);
	free(text);
	bool ok;
	json_object *obj = blobmsg_to_json(attr, list, &ok);
	json_object_put(obj);
}

void as_table_payload(void *data, size_t size)
{
	blob_attr *tb[policy_count];
	blobmsg_parse(policy, policy_count, tb, data, (unsigned int)size);
	for (auto *attr : tb) {
		if (attr)
			use_value(attr);
	}
	blobmsg_parse_array(policy, policy_count, tb, data, (unsigned int)size);
	for (auto *attr : tb) {
		if (attr)
			use_value(attr);
	}
	const blob_attr *pos;
	size_t rem = size;
	__blobmsg_for_each_attr(pos, data, size, rem)
	{
		consume(strlen(blobmsg_name(pos)) + blobmsg_data_len(pos));
		if (blobmsg_check_attr(pos, false)) {
			use_value(pos);
			format(pos, false);
		}
		blobmsg_check_array(pos, BLOBMSG_TYPE_STRING);
	}
}

void as_root(void *data, size_t size)
{
	blob_attr *root = (blob_attr *)data;
	if (!blob_walk_ok(root, size))
		return;
	format(root, true);
	blob_attr *tb[8];
	static const blob_attr_info info[8] = {
	        {},
	        {BLOB_ATTR_INT32, 0, 0, nullptr},
	        {BLOB_ATTR_STRING, 0, 0, nullptr},
	        {BLOB_ATTR_NESTED, 0, 0, nullptr},
	        {BLOB_ATTR_INT8, 0, 0, nullptr},
	        {BLOB_ATTR_BINARY, 2, 16, nullptr},
	        {BLOB_ATTR_INT64, 0, 0, nullptr},
	        {BLOB_ATTR_DOUBLE, 0, 0, nullptr},
	};
	blob_parse(root, tb, info, 8);
	if (tb[2])
		consume(strlen(blob_get_string(tb[2])));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
	// A buffer of exactly the input's size, so any read past it is caught.
	void *data = malloc(size ? size : 1);
	if (!data)
		return 0;
	memcpy(data, bytes, size);
	as_table_payload(data, size);
	as_root(data, size);
	free(data);
	return 0;
}
