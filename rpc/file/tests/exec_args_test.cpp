#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <blobmsg.h>
#include <message_buf.h>

#include "exec_args.h"

// The one member of a table holding `build`'s fields, as a call's
// argument table hands it over.
template <typename F>
static blob_attr *member_of(message_buf &buf, const char *name, bool array, F &&build)
{
	void *c = array ? blobmsg_open_array(buf.get(), name) : blobmsg_open_table(buf.get(), name);
	build(buf.get());
	if (array)
		blobmsg_close_array(buf.get(), c);
	else
		blobmsg_close_table(buf.get(), c);
	return static_cast<blob_attr *>(blob_data(buf.head()));
}

TEST(rpc_file_build_argv, program_then_string_params_then_the_end_mark)
{
	message_buf buf;
	blob_attr *params = member_of(buf, "params", true, [](blob_buf *b) {
		blobmsg_add_string(b, nullptr, "-c");
		blobmsg_add_u32(b, nullptr, 7);
		blobmsg_add_string(b, nullptr, "echo hi");
	});
	rpc_file_argv argv;
	ASSERT_TRUE(rpc_file_build_argv("/bin/sh", params, argv));
	EXPECT_STREQ("/bin/sh", argv[0]);
	EXPECT_STREQ("-c", argv[1]);
	EXPECT_STREQ("echo hi", argv[2]);
	EXPECT_EQ(nullptr, argv[3]);

	ASSERT_TRUE(rpc_file_build_argv("/bin/true", nullptr, argv));
	EXPECT_STREQ("/bin/true", argv[0]);
	EXPECT_EQ(nullptr, argv[1]);
}

TEST(rpc_file_build_argv, holds_253_parameters_and_refuses_254)
{
	for (int count : {rpc_file_max_child_params, rpc_file_max_child_params + 1}) {
		message_buf buf;
		blob_attr *params = member_of(buf, "params", true, [count](blob_buf *b) {
			for (int i = 0; i < count; i++)
				blobmsg_add_string(b, nullptr, "p");
		});
		rpc_file_argv argv;
		EXPECT_EQ(count <= rpc_file_max_child_params, rpc_file_build_argv("/bin/echo", params, argv)) << count;
	}
}

TEST(rpc_file_env_entries, as_setenv_in_order_leaves_them)
{
	message_buf buf;
	blob_attr *env = member_of(buf, "env", false, [](blob_buf *b) {
		blobmsg_add_string(b, "FOO", "bar");
		blobmsg_add_u32(b, "NUM", 5);
		blobmsg_add_string(b, "PATH", "/nowhere");
		blobmsg_add_string(b, "", "empty name");
		blobmsg_add_string(b, "A=B", "c");
		blobmsg_add_string(b, "FOO", "baz");
		blobmsg_add_string(b, "FO", "short");
	});
	std::vector<std::string> expected = {"FOO=baz", "PATH=/nowhere", "FO=short"};
	EXPECT_EQ(expected, rpc_file_env_entries(env));
	EXPECT_TRUE(rpc_file_env_entries(nullptr).empty());
}
