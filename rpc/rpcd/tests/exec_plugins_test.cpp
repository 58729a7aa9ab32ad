#include "exec_plugins.h"

#include <blobmsg.h>
#include <gtest/gtest.h>

TEST(rpc_exec_parse_list, example_values_give_argument_types)
{
	json_ptr list(json_tokener_parse(
	        R"({"m": {"s": "str", "i": 1, "big": 5000000000, "b": true, "d": 1.5, "t": {}, "a": [], "n": null},
		    "noargs": {}, "nullargs": null})"));
	std::vector<rpc_exec_method_desc> out;
	ASSERT_TRUE(rpc_exec_parse_list(list.get(), out));
	ASSERT_EQ(3u, out.size());
	std::vector<std::pair<std::string, int>> expected = {
	        {"s", BLOBMSG_TYPE_STRING}, {"i", BLOBMSG_TYPE_INT32},  {"big", BLOBMSG_TYPE_INT64},
	        {"b", BLOBMSG_TYPE_BOOL},   {"d", BLOBMSG_TYPE_DOUBLE}, {"t", BLOBMSG_TYPE_TABLE},
	        {"a", BLOBMSG_TYPE_ARRAY},  {"n", BLOBMSG_TYPE_UNSPEC},
	};
	EXPECT_EQ(expected, out[0].args);
	EXPECT_TRUE(out[1].args.empty());
	EXPECT_EQ("nullargs", out[2].name);
}

TEST(rpc_exec_parse_list, other_shapes_are_refused)
{
	for (const char *text : {"[1]", R"({"m": "str"})", R"({"m": [1]})", "3"}) {
		json_ptr list(json_tokener_parse(text));
		std::vector<rpc_exec_method_desc> out;
		EXPECT_FALSE(rpc_exec_parse_list(list.get(), out)) << text;
	}
}

TEST(rpc_run_capture, output_and_exit_status)
{
	std::string out;
	const char *ok[] = {"/bin/sh", "-c", "echo hello; exit 3", nullptr};
	EXPECT_EQ(3, rpc_run_capture(ok, 5000, out));
	EXPECT_EQ("hello\n", out);
	out.clear();
	// 127 is the shell's own convention for a program that cannot be started.
	const char *missing[] = {"/nonexistent/program", nullptr};
	EXPECT_EQ(127, rpc_run_capture(missing, 5000, out));
}

TEST(rpc_run_capture, a_child_past_its_time_is_killed)
{
	std::string out;
	// exec makes sleep take over the shell's process. Otherwise sleep could be a grandchild that
	// outlives the kill and holds the output open.
	const char *slow[] = {"/bin/sh", "-c", "echo started; exec sleep 10", nullptr};
	EXPECT_EQ(-1, rpc_run_capture(slow, 200, out));
	EXPECT_EQ("started\n", out);
}
