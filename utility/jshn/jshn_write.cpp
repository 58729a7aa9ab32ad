// The writer trusts nothing it finds in the environment: container handles
// must name a container of the right kind, each container is visited once
// (so a handle that points back up cannot loop) and nesting is bounded.
#include "jshn_write.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <json-c/json.h>

#include "json_ptr.h"

namespace
{

// The top container is depth 0, so 129 levels can be built; a container below that becomes null.
constexpr int max_depth = 128;

struct builder {
	std::string prefix;
	const jshn_lookup &lookup;
	// Spans the whole document rather than the current path, so a second member naming the same
	// container also gets null.
	std::set<std::string> visited;

	// build walks the key list while nested lookups run, so a returned pointer must stay valid
	// across later calls.
	const char *get(const std::string &name)
	{
		return lookup(prefix + name);
	}

	json_object *build(const std::string &id, bool is_array, int depth);
	json_object *value(const std::string &type, const std::string &text, int depth);
};

// At least one digit is required: "J_T7" passes for kind T, while "J_T" and the top's "J_V" do
// not.
bool valid_handle(const std::string &text, char kind)
{
	if (text.size() < 4 || text.compare(0, 2, "J_") != 0 || text[2] != kind)
		return false;
	for (size_t i = 3; i < text.size(); i++)
		if (text[i] < '0' || text[i] > '9')
			return false;
	return true;
}

json_object *new_double(const char *text)
{
	double d = strtod(text, nullptr);
	// JSON has no form for infinity or NaN.
	if (!std::isfinite(d))
		return nullptr;
	// The shortest text that reads back as the same number, still looking
	// like a double so that a reader sees the same type again.
	char buf[40];
	// Seventeen significant digits reproduce any IEEE double; 0.1 already stops at precision 1.
	for (int precision = 1; precision <= 17; precision++) {
		snprintf(buf, sizeof buf, "%.*g", precision, d);
		if (strtod(buf, nullptr) == d)
			break;
	}
	// 5 prints as "5" and becomes "5.0"; "1e+20" stays as it is.
	if (!strpbrk(buf, ".e"))
		strcat(buf, ".0");
	return json_object_new_double_s(d, buf);
}

json_object *builder::value(const std::string &type, const std::string &text, int depth)
{
	if (type == "string")
		return json_object_new_string(text.c_str());
	if (type == "int")
		return json_object_new_int64(strtoll(text.c_str(), nullptr, 10));
	if (type == "double")
		return new_double(text.c_str());
	if (type == "boolean")
		return json_object_new_boolean(text == "1" || text == "true");
	if (type == "object" && valid_handle(text, 'T'))
		return build(text, false, depth + 1);
	if (type == "array" && valid_handle(text, 'A'))
		return build(text, true, depth + 1);
	// json-c represents null as a null pointer, so an unknown type or a refused handle keeps its
	// member, with the value null.
	return nullptr;
}

json_object *builder::build(const std::string &id, bool is_array, int depth)
{
	if (depth > max_depth || !visited.insert(id).second)
		return nullptr;
	json_object *c = is_array ? json_object_new_array() : json_object_new_object();
	if (!c)
		return nullptr;
	const char *keys = get("JK_" + id);
	std::set<std::string> done;
	for (const char *p = keys ? keys : ""; *p;) {
		size_t n = strcspn(p, " ");
		std::string key(p, n);
		// Steps over the blank only if there is one, so the last key leaves p on the terminating
		// NUL.
		p += n + (p[n] == ' ');
		if (key.empty() || !done.insert(key).second)
			continue;
		const char *type = get("JT_" + id + "_" + key);
		// In an array, a skipped element moves the later ones down.
		if (!type)
			continue;
		const char *text = get(id + "_" + key);
		json_object *v = value(type, text ? text : "", depth);
		if (is_array) {
			// The container takes over v's reference.
			json_object_array_add(c, v);
		} else {
			const char *name = get("JN_" + id + "_" + key);
			json_object_object_add(c, name ? name : key.c_str(), v);
		}
	}
	return c;
}

} // namespace

int jshn_write(std::string_view prefix, const jshn_lookup &lookup, const jshn_write_options &opt, std::string &text)
{
	builder b{std::string(prefix), lookup, {}};
	json_ptr root(b.build("J_V", false, 0));
	if (!root)
		return -ENOMEM;
	int flags = JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_NOSLASHESCAPE;
	if (opt.indent)
		flags |= JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_PRETTY_TAB;
	// The string belongs to root, so it is copied before root is released.
	const char *s = json_object_to_json_string_ext(root.get(), flags);
	if (!s)
		return -ENOMEM;
	text = s;
	return 0;
}
