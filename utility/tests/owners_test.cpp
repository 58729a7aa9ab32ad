// The json-c and blob_buf owners release what they hold (the sanitizer
// build finds a leak or a double free) and a reset buffer starts empty.
#include "json_ptr.h"
#include "message_buf.h"

#include <gtest/gtest.h>

TEST(json_ptr, holds_one_reference)
{
	json_ptr doc(json_tokener_parse("{\"a\": [1, 2]}"));
	ASSERT_TRUE(doc);
	json_object *a = nullptr;
	ASSERT_TRUE(json_object_object_get_ex(doc.get(), "a", &a));
	json_ptr kept(json_object_get(a)); // a second reference outlives the document
	doc.reset();
	EXPECT_EQ(2u, json_object_array_length(kept.get()));
}

TEST(message_buf, built_reset_and_freed)
{
	message_buf buf;
	ASSERT_EQ(0, buf.status());
	ASSERT_EQ(0, blobmsg_add_string(buf.get(), "name", "value"));
	unsigned int with_member = blob_len(buf.head());
	EXPECT_GT(with_member, 0u);
	EXPECT_EQ(0, buf.reset());
	EXPECT_EQ(0u, blob_len(buf.head()));
	EXPECT_EQ(BLOBMSG_TYPE_TABLE, (int)blob_id(buf.head()));
	message_buf raw(0);
	EXPECT_EQ(0, (int)blob_id(raw.head()));
}
