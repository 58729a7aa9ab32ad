// Layout of a document in shell variables (P is the namespace prefix):
//   P<C>_<key>      value of member key of container C (a container's id
//                   when the member is an object or an array)
//   PJT_<C>_<key>   its type: string int double boolean null object array
//   PJN_<C>_<key>   the member's name, only where it differs from key
//   PJK_<C>         the container's keys in order, blank-separated
//   PJU_<C>         the parent container; PJI_<C> an array's element count
// Containers are J_V (the top), J_T<n> (objects) and J_A<n> (arrays), so
// every variable name is unambiguous. Nothing is exported: json_dump
// exports the document only for the writer's own run.
#include "jshn_read.h"
#include "jshn_names.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <set>

#include <json-c/json.h>

#include "json_ptr.h"

namespace
{

struct emitter {
	std::string prefix;
	std::string &out;
	unsigned seq = 0;

	void assign(std::string_view name, std::string_view value)
	{
		out += prefix;
		out += name;
		out += '=';
		out += jshn_shell_quote(value);
		out += '\n';
	}

	void container(const std::string &id, const std::string &parent, json_object *o);
	std::string scalar_or_child(const std::string &id, json_object *v, const char **type);
	void member(const std::string &id, const std::string &key, json_object *v);
};

std::string format_double(double d)
{
	char buf[64];
	snprintf(buf, sizeof buf, "%f", d);
	return buf;
}

std::string emitter::scalar_or_child(const std::string &id, json_object *v, const char **type)
{
	switch (json_object_get_type(v)) {
	case json_type_object:
	case json_type_array: {
		bool is_array = json_object_is_type(v, json_type_array);
		*type = is_array ? "array" : "object";
		std::string child = (is_array ? "J_A" : "J_T") + std::to_string(++seq);
		container(child, id, v);
		return child;
	}
	case json_type_string:
		*type = "string";
		return json_object_get_string(v);
	case json_type_int:
		*type = "int";
		return std::to_string(json_object_get_int64(v));
	case json_type_double:
		*type = "double";
		return format_double(json_object_get_double(v));
	case json_type_boolean:
		*type = "boolean";
		return json_object_get_boolean(v) ? "1" : "0";
	case json_type_null:
	default:
		*type = "null";
		return "";
	}
}

void emitter::member(const std::string &id, const std::string &key, json_object *v)
{
	const char *type = "null";
	std::string value = scalar_or_child(id, v, &type);
	assign("JT_" + id + "_" + key, type);
	assign(id + "_" + key, value);
}

void emitter::container(const std::string &id, const std::string &parent, json_object *o)
{
	std::string keys;
	if (!parent.empty())
		assign("JU_" + id, parent);
	if (json_object_is_type(o, json_type_array)) {
		size_t n = json_object_array_length(o);
		for (size_t i = 0; i < n; i++) {
			std::string key = std::to_string(i + 1);
			member(id, key, json_object_array_get_idx(o, i));
			keys += (i ? " " : "") + key;
		}
		assign("JI_" + id, std::to_string(n));
	} else {
		// Two names may map to one key; the first keeps its place and
		// its name, the last value wins, as with a member set twice.
		std::set<std::string> seen;
		json_object_object_foreach(o, name, v)
		{
			std::string key = jshn_key(name);
			if (seen.insert(key).second) {
				keys += (keys.empty() ? "" : " ") + key;
				if (key != name)
					assign("JN_" + id + "_" + key, name);
			}
			member(id, key, v);
		}
	}
	assign("JK_" + id, keys);
}

json_ptr parse_object(std::string_view text)
{
	json_tokener *tok = json_tokener_new();
	if (!tok)
		return nullptr;
	json_ptr o(json_tokener_parse_ex(tok, text.data(), static_cast<int>(text.size())));
	size_t used = json_tokener_get_parse_end(tok);
	bool complete = json_tokener_get_error(tok) == json_tokener_success;
	json_tokener_free(tok);
	if (!o || !complete || !json_object_is_type(o.get(), json_type_object))
		return nullptr;
	// Anything but white space after the object makes the text unparsable.
	for (size_t i = used; i < text.size(); i++)
		if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
			return nullptr;
	return o;
}

} // namespace

int jshn_read(std::string_view text, std::string_view prefix, std::string &commands)
{
	if (text.size() > 0x7fffffff)
		return -EINVAL;
	json_ptr root = parse_object(text);
	if (!root)
		return -EINVAL;
	std::string out = "json_init\n";
	emitter e{std::string(prefix), out};
	e.container("J_V", "", root.get());
	e.assign("JSON_SEQ", std::to_string(e.seq));
	commands = std::move(out);
	return 0;
}
