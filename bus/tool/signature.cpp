/*
 * Turns one method table of a signature into text, taking each argument's type name from
 * blobmsg_type_name.
 */
#include "signature.h"

#include "blobmsg.h"

const char *blobmsg_type_name(int type)
{
	switch (type) {
	case BLOBMSG_TYPE_ARRAY:
		return "Array";
	case BLOBMSG_TYPE_TABLE:
		return "Table";
	case BLOBMSG_TYPE_STRING:
		return "String";
	case BLOBMSG_TYPE_INT64:
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT16:
	case BLOBMSG_CAST_INT64:
		return "Integer";
	case BLOBMSG_TYPE_INT8:
		return "Boolean";
	case BLOBMSG_TYPE_DOUBLE:
		return "Double";
	default:
		return "(unknown)";
	}
}

std::string format_method_signature(const blob_attr *method)
{
	std::string out = "\"";
	out += blobmsg_name(method);
	out += "\":{";
	bool first = true;
	const blob_attr *arg;
	size_t rem;
	blobmsg_for_each_attr(arg, method, rem)
	{
		if (!first)
			out += ",";
		first = false;
		out += "\"";
		out += blobmsg_name(arg);
		out += "\":\"";
		// The type is the number stored in the argument's int32 attribute, not the attribute's own
		// type. An attribute of another kind passes -1 and prints as "(unknown)".
		out += blobmsg_type_name(blobmsg_type(arg) == BLOBMSG_TYPE_INT32 ? (int)blobmsg_get_u32(arg) : -1);
		out += "\"";
	}
	out += "}";
	return out;
}
