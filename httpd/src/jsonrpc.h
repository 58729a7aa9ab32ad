// The JSON-RPC 2.0 envelope of the bus gateway. A body is one request
// object or an array of them (a batch, answered by an array of replies in
// the same order). Requests:
//   {"jsonrpc":"2.0", "id":..., "method":"call", "params":[session, object, method, arguments]}
//   {"jsonrpc":"2.0", "id":..., "method":"list", "params":[object pattern...]}
// Replies carry the request's id and either "result" or "error" {code, message}.
#pragma once

#include <json-c/json.h>

#include <string>
#include <string_view>
#include <vector>

#include "json_ptr.h"

enum jsonrpc_code {
	JSONRPC_PARSE_ERROR = -32700,
	JSONRPC_INVALID_REQUEST = -32600,
	JSONRPC_METHOD_NOT_FOUND = -32601,
	JSONRPC_INVALID_PARAMS = -32602,
	JSONRPC_INTERNAL_ERROR = -32603,
	JSONRPC_OBJECT_NOT_FOUND = -32000,
	JSONRPC_SESSION_NOT_FOUND = -32001,
	JSONRPC_ACCESS_DENIED = -32002,
	JSONRPC_TIMEOUT = -32003,
};

// Name of the argument through which a forwarded call names its session.
constexpr const char *jsonrpc_session_arg = "ubus_rpc_session";

enum class jsonrpc_kind { call, list };

// One request, read from its envelope. The pointers borrow from the parsed
// body, which must outlive the record.
struct jsonrpc_request {
	json_object *id = nullptr; // null when absent
	jsonrpc_kind kind = jsonrpc_kind::call;
	std::string session, object, method;
	json_object *args = nullptr;       // an object, or nullptr for none
	std::vector<std::string> patterns; // for list; empty: every object
};

// The message text of an error code.
const char *jsonrpc_message(int code);

// Parses the whole body; nullptr when it is not JSON text (or has anything
// but white space after the value).
json_ptr jsonrpc_parse_body(std::string_view body);

// The number of elements of a body that is an array, counted without
// parsing it (commas at the top level, outside strings), so that an
// oversized batch is refused before it is built; 0 for anything else.
// Exact for strict JSON text.
size_t jsonrpc_batch_length(std::string_view body);

// Reads one request of a body or batch. Returns 0, or the error code to
// answer it with (the id is taken whenever the request is an object, so the
// error reply can carry it).
int jsonrpc_read_request(json_object *req, jsonrpc_request &out);

// {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":...}}
json_ptr jsonrpc_error_reply(json_object *id, int code);
// {"jsonrpc":"2.0","id":id,"result":result} (takes result over).
json_ptr jsonrpc_result_reply(json_object *id, json_ptr result);
// The result of a forwarded call: [status] or [status, data] (takes data over).
json_ptr jsonrpc_call_result(int status, json_ptr data);

// Compact JSON text of a reply.
std::string jsonrpc_text(json_object *reply);
