#include <gtest/gtest.h>

#include "jsonrpc.h"

// The parsed tree is handed to the caller through keep, since rq.args and rq.id are still looked
// at after this returns; keep must stay alive as long as they are used.
static int read(const char *text, jsonrpc_request &rq, json_ptr &keep)
{
	keep = jsonrpc_parse_body(text);
	if (!keep)
		return JSONRPC_PARSE_ERROR;
	return jsonrpc_read_request(keep.get(), rq);
}

TEST(jsonrpc, call_request)
{
	jsonrpc_request rq;
	json_ptr body;
	ASSERT_EQ(0, read(R"({"jsonrpc":"2.0","id":7,"method":"call",)"
	                  R"("params":["0123","file","exec",{"command":"/sbin/ip"}]})",
	                  rq, body));
	EXPECT_EQ(jsonrpc_kind::call, rq.kind);
	EXPECT_EQ("0123", rq.session);
	EXPECT_EQ("file", rq.object);
	EXPECT_EQ("exec", rq.method);
	ASSERT_NE(nullptr, rq.args);
	EXPECT_EQ(7, json_object_get_int(rq.id));
}

TEST(jsonrpc, list_request)
{
	jsonrpc_request rq;
	json_ptr body;
	ASSERT_EQ(0, read(R"({"jsonrpc":"2.0","id":1,"method":"list","params":["network.*","file"]})", rq, body));
	EXPECT_EQ(jsonrpc_kind::list, rq.kind);
	ASSERT_EQ(2u, rq.patterns.size());
	EXPECT_EQ("network.*", rq.patterns[0]);
	// A list request without params is valid, and reading it into the used rq must drop the two
	// patterns from before.
	ASSERT_EQ(0, read(R"({"jsonrpc":"2.0","id":1,"method":"list"})", rq, body));
	EXPECT_TRUE(rq.patterns.empty());
}

struct error_case {
	const char *body;
	int code;
};

TEST(jsonrpc, refused_requests)
{
	// Each row breaks one rule. A bare null counts as a parse error because json-c represents it
	// as a null pointer, while a bare string parses and fails only as a request. The row with
	// ubus_rpc_session shows that a caller may not supply that argument itself.
	static const error_case cases[] = {
	        {"{", JSONRPC_PARSE_ERROR},
	        {R"({"jsonrpc":"2.0"} x)", JSONRPC_PARSE_ERROR},
	        {"null", JSONRPC_PARSE_ERROR},
	        {R"("text")", JSONRPC_INVALID_REQUEST},
	        {R"({"id":1,"method":"call","params":["s","o","m",{}]})", JSONRPC_INVALID_REQUEST},
	        {R"({"jsonrpc":"1.0","id":1,"method":"call","params":["s","o","m",{}]})", JSONRPC_INVALID_REQUEST},
	        {R"({"jsonrpc":"2.0","id":1,"params":[]})", JSONRPC_INVALID_REQUEST},
	        {R"({"jsonrpc":"2.0","id":1,"method":"exec","params":[]})", JSONRPC_METHOD_NOT_FOUND},
	        {R"({"jsonrpc":"2.0","id":1,"method":"call","params":["s","o"]})", JSONRPC_INVALID_PARAMS},
	        {R"({"jsonrpc":"2.0","id":1,"method":"call","params":{"a":1}})", JSONRPC_INVALID_PARAMS},
	        {R"({"jsonrpc":"2.0","id":1,"method":"call","params":["s",1,"m",{}]})", JSONRPC_INVALID_PARAMS},
	        {R"({"jsonrpc":"2.0","id":1,"method":"call","params":["s","o","m",[]]})", JSONRPC_INVALID_PARAMS},
	        {R"({"jsonrpc":"2.0","id":1,"method":"call","params":["s","o","m",{"ubus_rpc_session":"x"}]})",
	         JSONRPC_INVALID_PARAMS},
	        {R"({"jsonrpc":"2.0","id":1,"method":"list","params":[1]})", JSONRPC_INVALID_PARAMS},
	};
	for (auto &c : cases) {
		jsonrpc_request rq;
		json_ptr body;
		EXPECT_EQ(c.code, read(c.body, rq, body)) << c.body;
	}
}

TEST(jsonrpc, replies)
{
	json_ptr id(json_object_new_int(3));
	EXPECT_EQ(R"({"jsonrpc":"2.0","id":3,"error":{"code":-32002,"message":"Access denied"}})",
	          jsonrpc_text(jsonrpc_error_reply(id.get(), JSONRPC_ACCESS_DENIED).get()));
	// Without a usable id the reply still carries the member, as null.
	EXPECT_EQ(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
	          jsonrpc_text(jsonrpc_error_reply(nullptr, JSONRPC_PARSE_ERROR).get()));
	json_ptr data(json_object_new_object());
	// json_object_object_add takes over the new integer, so only data needs an owner here.
	json_object_object_add(data.get(), "code", json_object_new_int(0));
	EXPECT_EQ(R"({"jsonrpc":"2.0","id":3,"result":[0,{"code":0}]})",
	          jsonrpc_text(jsonrpc_result_reply(id.get(), jsonrpc_call_result(0, std::move(data))).get()));
	// A call without data gives an array of the status alone, not a status followed by null.
	EXPECT_EQ(R"({"jsonrpc":"2.0","id":3,"result":[6]})",
	          jsonrpc_text(jsonrpc_result_reply(id.get(), jsonrpc_call_result(6, nullptr)).get()));
}

struct batch_length_case {
	const char *body;
	size_t length;
};

TEST(jsonrpc, batch_length_without_parsing)
{
	static const batch_length_case cases[] = {
	        {"[]", 0},
	        {" [ ] ", 0},
	        {"[1]", 1},
	        {"[{\"a\":[1,2,3]},{\"b\":\"x,y]\"}]", 2},
	        {"[\"\\\",\", 2]", 2},
	        {"\n[1,2,3]", 3},
	        {"{\"a\":[1,2]}", 0},
	        {"\"[1,2]\"", 0},
	        {"", 0},
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.length, jsonrpc_batch_length(c.body)) << c.body;
		json_ptr parsed = jsonrpc_parse_body(c.body);
		if (parsed && json_object_is_type(parsed.get(), json_type_array)) {
			EXPECT_EQ(c.length, json_object_array_length(parsed.get())) << c.body;
		}
	}
}
