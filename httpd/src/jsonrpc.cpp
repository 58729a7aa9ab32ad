#include "jsonrpc.h"

#include <cstring>

namespace
{

// Deep enough for any real argument table, shallow enough that a hostile
// body cannot run the parser out of stack.
constexpr int max_depth = 64;

// json-c shows a JSON null or a missing element as a null pointer, which fails the type test, so
// one null check on the result covers absent, null and wrongly typed values. The string still
// belongs to o.
const char *string_of(json_object *o)
{
	return json_object_is_type(o, json_type_string) ? json_object_get_string(o) : nullptr;
}

int read_call_params(json_object *params, jsonrpc_request &out)
{
	if (!json_object_is_type(params, json_type_array) || json_object_array_length(params) < 3 ||
	    json_object_array_length(params) > 4)
		return JSONRPC_INVALID_PARAMS;
	const char *sid = string_of(json_object_array_get_idx(params, 0));
	const char *object = string_of(json_object_array_get_idx(params, 1));
	const char *method = string_of(json_object_array_get_idx(params, 2));
	if (!sid || !object || !method)
		return JSONRPC_INVALID_PARAMS;
	// A fourth element of JSON null is a null pointer too, so it counts as no arguments rather
	// than as a wrong type.
	json_object *args = json_object_array_length(params) > 3 ? json_object_array_get_idx(params, 3) : nullptr;
	if (args && !json_object_is_type(args, json_type_object))
		return JSONRPC_INVALID_PARAMS;
	// The gateway names the session itself; a caller that names one in
	// its arguments would speak for a session it was not checked against.
	if (args && json_object_object_get_ex(args, jsonrpc_session_arg, nullptr))
		return JSONRPC_INVALID_PARAMS;
	out.session = sid;
	out.object = object;
	out.method = method;
	out.args = args;
	return 0;
}

int read_list_params(json_object *params, jsonrpc_request &out)
{
	// Missing params, or a JSON null, leave patterns empty, which stands for every object.
	if (!params)
		return 0;
	if (!json_object_is_type(params, json_type_array))
		return JSONRPC_INVALID_PARAMS;
	for (size_t i = 0; i < json_object_array_length(params); i++) {
		const char *pattern = string_of(json_object_array_get_idx(params, i));
		if (!pattern)
			return JSONRPC_INVALID_PARAMS;
		out.patterns.emplace_back(pattern);
	}
	return 0;
}

json_ptr envelope(json_object *id)
{
	json_ptr reply(json_object_new_object());
	json_object_object_add(reply.get(), "jsonrpc", json_object_new_string("2.0"));
	// Adding to an object hands over a reference, and id is only borrowed from the request, so it
	// takes one of its own here. A null id comes out as "id":null.
	json_object_object_add(reply.get(), "id", json_object_get(id));
	return reply;
}

} // namespace

const char *jsonrpc_message(int code)
{
	switch (code) {
	case JSONRPC_PARSE_ERROR:
		return "Parse error";
	case JSONRPC_INVALID_REQUEST:
		return "Invalid request";
	case JSONRPC_METHOD_NOT_FOUND:
		return "Method not found";
	case JSONRPC_INVALID_PARAMS:
		return "Invalid parameters";
	case JSONRPC_OBJECT_NOT_FOUND:
		return "Object not found";
	case JSONRPC_SESSION_NOT_FOUND:
		return "Session not found";
	case JSONRPC_ACCESS_DENIED:
		return "Access denied";
	case JSONRPC_TIMEOUT:
		return "Request timed out";
	default:
		return "Internal error";
	}
}

json_ptr jsonrpc_parse_body(std::string_view body)
{
	json_tokener *tok = json_tokener_new_ex(max_depth);
	if (!tok)
		return nullptr;
	json_ptr value(json_tokener_parse_ex(tok, body.data(), static_cast<int>(body.size())));
	bool ok = json_tokener_get_error(tok) == json_tokener_success;
	// Read before the tokener is freed. For "{} x" the scan below starts after the braces, meets
	// the x and refuses the body.
	size_t used = json_tokener_get_parse_end(tok);
	json_tokener_free(tok);
	if (!ok)
		return nullptr;
	for (size_t i = used; i < body.size(); i++)
		if (!strchr(" \t\r\n", body[i]))
			return nullptr;
	// A body that is the bare word null parses to no object at all.
	if (!value)
		return nullptr;
	return value;
}

size_t jsonrpc_batch_length(std::string_view body)
{
	size_t i = body.find_first_not_of(" \t\r\n");
	if (i == std::string_view::npos || body[i] != '[')
		return 0;
	size_t depth = 1, commas = 0;
	bool in_string = false, any = false;
	for (i++; i < body.size(); i++) {
		char c = body[i];
		if (in_string) {
			if (c == '\\')
				i++;
			else if (c == '"')
				in_string = false;
			continue;
		}
		if (strchr(" \t\r\n", c))
			continue;
		if (depth == 1 && c == ']')
			break;
		any = true;
		if (c == '"')
			in_string = true;
		else if (c == '[' || c == '{')
			depth++;
		else if (c == ']' || c == '}')
			depth--;
		else if (c == ',' && depth == 1)
			commas++;
	}
	return any ? commas + 1 : 0;
}

int jsonrpc_read_request(json_object *req, jsonrpc_request &out)
{
	// Clearing the record first keeps patterns or args of an earlier request from showing through
	// when it is reused.
	out = jsonrpc_request{};
	if (!json_object_is_type(req, json_type_object))
		return JSONRPC_INVALID_REQUEST;
	// {"jsonrpc":"1.0","id":7} ends in JSONRPC_INVALID_REQUEST, yet out.id already points at the
	// 7.
	json_object_object_get_ex(req, "id", &out.id);
	json_object *version = nullptr, *method = nullptr, *params = nullptr;
	json_object_object_get_ex(req, "jsonrpc", &version);
	json_object_object_get_ex(req, "method", &method);
	json_object_object_get_ex(req, "params", &params);
	const char *v = string_of(version), *m = string_of(method);
	if (!v || strcmp(v, "2.0") != 0 || !m)
		return JSONRPC_INVALID_REQUEST;
	if (strcmp(m, "call") == 0) {
		out.kind = jsonrpc_kind::call;
		return read_call_params(params, out);
	}
	if (strcmp(m, "list") == 0) {
		out.kind = jsonrpc_kind::list;
		return read_list_params(params, out);
	}
	return JSONRPC_METHOD_NOT_FOUND;
}

json_ptr jsonrpc_error_reply(json_object *id, int code)
{
	json_ptr reply = envelope(id);
	json_object *error = json_object_new_object();
	json_object_object_add(error, "code", json_object_new_int(code));
	json_object_object_add(error, "message", json_object_new_string(jsonrpc_message(code)));
	json_object_object_add(reply.get(), "error", error);
	return reply;
}

json_ptr jsonrpc_result_reply(json_object *id, json_ptr result)
{
	json_ptr reply = envelope(id);
	// The reply takes over the reference that release gives up, so the result is freed with it and
	// not twice.
	json_object_object_add(reply.get(), "result", result.release());
	return reply;
}

json_ptr jsonrpc_call_result(int status, json_ptr data)
{
	json_ptr result(json_object_new_array());
	json_object_array_add(result.get(), json_object_new_int(status));
	if (data)
		json_object_array_add(result.get(), data.release());
	return result;
}

std::string jsonrpc_text(json_object *reply)
{
	// The text json-c returns lives inside reply, so it is copied out before the reply can go
	// away.
	return json_object_to_json_string_ext(reply, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
}
