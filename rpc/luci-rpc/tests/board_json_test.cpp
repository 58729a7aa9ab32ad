/*
 * Runs a table of file contents through rpc_luci_board_json, each from its own temporary file, and
 * compares the status and, for accepted input, the reply rendered back to JSON text. A rendered
 * reply has no spaces between members, so expected strings differ from the input in layout but
 * keep member order.
 */
#include "board_json.h"

#include <blobmsg_json.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <ubusmsg.h>
#include <unistd.h>

struct board_case {
	const char *content; // nullptr: no file
	int status;
	const char *reply;
};

static const board_case cases[] = {
        {R"({"model": {"id": "rorode,rar225-outdoor-v1", "name": "RO-Rode RAR225-Rororur v1"},
	    "network": {"lan": {"device": "eth0", "protocol": "static"}}})",
         0,
         R"({"model":{"id":"rorode,rar225-outdoor-v1","name":"RO-Rode RAR225-Rororur v1"},)"
         R"("network":{"lan":{"device":"eth0","protocol":"static"}}})"},
        {nullptr, UBUS_STATUS_UNKNOWN_ERROR, nullptr},
        {"", UBUS_STATUS_UNKNOWN_ERROR, nullptr},
        {"[1, 2]", UBUS_STATUS_UNKNOWN_ERROR, nullptr},
        {"{\"model\": ", UBUS_STATUS_UNKNOWN_ERROR, nullptr},
        {"{}", 0, "{}"},
        {"{\"a\": 1}\n", 0, "{\"a\":1}"},
        {"{\"a\": 1} trailing", UBUS_STATUS_UNKNOWN_ERROR, nullptr},
        {"{\"a\": 1}{\"b\": 2}", UBUS_STATUS_UNKNOWN_ERROR, nullptr},
};

TEST(rpc_luci_board_json, members_of_the_file_or_status_9)
{
	for (auto &c : cases) {
		char path[] = "/tmp/board-json-XXXXXX";
		int fd = mkstemp(path);
		ASSERT_GE(fd, 0);
		// mkstemp has already created the file, so the missing-file case has to unlink it again
		// before the call.
		if (c.content) {
			ASSERT_EQ((ssize_t)strlen(c.content), write(fd, c.content, strlen(c.content)));
		}
		close(fd);
		if (!c.content)
			unlink(path);

		message_buf reply;
		EXPECT_EQ(c.status, rpc_luci_board_json(path, reply)) << (c.content ? c.content : "(no file)");
		if (c.reply) {
			// The formatted text is malloc'd, hence free as the deleter.
			std::unique_ptr<char, decltype(&free)> text(blobmsg_format_json(reply.head(), true), free);
			ASSERT_TRUE(text);
			EXPECT_STREQ(c.reply, text.get());
		}
		unlink(path);
	}
}
