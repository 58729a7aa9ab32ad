// Gateway bodies from arbitrary bytes: parsing and reading every request
// of a batch, and printing the replies, must not crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jsonrpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	json_ptr body = jsonrpc_parse_body(std::string_view(reinterpret_cast<const char *>(data), size));
	if (!body)
		return 0;
	size_t count = json_object_is_type(body.get(), json_type_array) ? json_object_array_length(body.get()) : 1;
	for (size_t i = 0; i < count; i++) {
		json_object *req = json_object_is_type(body.get(), json_type_array)
		                           ? json_object_array_get_idx(body.get(), i)
		                           : body.get();
		jsonrpc_request rq;
		int code = jsonrpc_read_request(req, rq);
		json_ptr reply = code ? jsonrpc_error_reply(rq.id, code)
		                      : jsonrpc_result_reply(rq.id, jsonrpc_call_result(0, nullptr));
		(void)jsonrpc_text(reply.get());
	}
	return 0;
}
