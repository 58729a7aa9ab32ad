// The daemon's message handling: publishing, lookups, the routing of calls
// and their answers, access control, and what happens when clients leave.
#include "core_fixture.h"

using namespace core_test;

namespace
{

using core_routing = core_fixture;

// Calls add_client directly, because connect() would already have taken the HELLO off the queue.
TEST_F(core_routing, hello_tells_each_client_its_own_id)
{
	ubusd::peer_identity who;
	ubusd::bus_client *a = core.add_client(who);
	ubusd::bus_client *b = core.add_client(who);
	auto ha = take(a), hb = take(b);
	ASSERT_EQ(1u, ha.size());
	EXPECT_EQ(UBUS_MSG_HELLO, ha[0].hdr.type);
	EXPECT_EQ(a->id, ha[0].hdr.peer);
	EXPECT_EQ(b->id, hb[0].hdr.peer);
	EXPECT_NE(a->id, b->id);
}

// The pattern selects two of the three objects, so three frames are expected: one for each match
// and a closing status with the request's sequence number.
TEST_F(core_routing, lookup_lists_objects_with_their_signature)
{
	auto *server = connect();
	uint32_t id = publish(server, "test.one");
	publish(server, "test.two");
	publish(server, "other");

	auto *client = connect();
	msg_builder m;
	m.str(UBUS_ATTR_OBJPATH, "test.*");
	send(client, UBUS_MSG_LOOKUP, 5, 0, m);
	auto got = take(client);
	ASSERT_EQ(3u, got.size());
	EXPECT_EQ("test.one", got[0].str(UBUS_ATTR_OBJPATH));
	EXPECT_EQ(id, got[0].u32(UBUS_ATTR_OBJID));
	blob_attr *sig = got[0].attr(UBUS_ATTR_SIGNATURE);
	ASSERT_NE(nullptr, sig);
	// The first member inside the signature is the table of the first method, and its name is the
	// method's name.
	auto *method = static_cast<blob_attr *>(blob_data(sig));
	EXPECT_STREQ("echo", blobmsg_name(method));
	EXPECT_EQ("test.two", got[1].str(UBUS_ATTR_OBJPATH));
	EXPECT_EQ(UBUS_STATUS_OK, got[2].status());
	EXPECT_EQ(5, got[2].hdr.seq);

	// Without a match the status is the only frame, and it says NOT_FOUND rather than OK.
	msg_builder none;
	none.str(UBUS_ATTR_OBJPATH, "missing");
	send(client, UBUS_MSG_LOOKUP, 6, 0, none);
	got = take(client);
	ASSERT_EQ(1u, got.size());
	EXPECT_EQ(UBUS_STATUS_NOT_FOUND, got[0].status());
}

TEST_F(core_routing, publishing_refuses_duplicates_and_unknown_types)
{
	auto *server = connect();
	publish(server, "dup");
	struct add_case {
		const char *what;
		const char *name;
		uint32_t type;
		int status;
	};
	const add_case cases[] = {
	        {"a name in use", "dup", 0, UBUS_STATUS_INVALID_ARGUMENT},
	        {"an empty name", "", 0, UBUS_STATUS_INVALID_ARGUMENT},
	        {"a type nobody announced", "fresh", 0xdead, UBUS_STATUS_NOT_FOUND},
	};
	for (const auto &c : cases) {
		msg_builder m;
		m.str(UBUS_ATTR_OBJPATH, c.name);
		// Type 0 stands for no type in the table above, so the attribute is left out.
		if (c.type)
			m.u32(UBUS_ATTR_OBJTYPE, c.type);
		send(server, UBUS_MSG_ADD_OBJECT, 1, 0, m);
		auto got = take(server);
		// A refusal is a single status frame, where a successful add sends two.
		ASSERT_EQ(1u, got.size()) << c.what;
		EXPECT_EQ(c.status, got[0].status()) << c.what;
	}
}

// The first object announces a signature and receives a type id; the second sends only that id.
// The count stays at 1 with two objects, and falls to 0 once the owner leaves and both are gone.
TEST_F(core_routing, a_type_is_shared_by_id_and_dropped_with_its_last_object)
{
	auto *server = connect();
	msg_builder first;
	first.str(UBUS_ATTR_OBJPATH, "a").signature("echo", "text");
	send(server, UBUS_MSG_ADD_OBJECT, 1, 0, first);
	auto got = take(server);
	uint32_t type = got[0].u32(UBUS_ATTR_OBJTYPE);
	ASSERT_NE(0u, type);

	msg_builder second;
	second.str(UBUS_ATTR_OBJPATH, "b").u32(UBUS_ATTR_OBJTYPE, type);
	send(server, UBUS_MSG_ADD_OBJECT, 2, 0, second);
	got = take(server);
	EXPECT_EQ(type, got[0].u32(UBUS_ATTR_OBJTYPE));
	EXPECT_EQ(1u, core.objects().type_count());

	core.remove_client(server);
	EXPECT_EQ(0u, core.objects().type_count());
	EXPECT_TRUE(core.objects().by_name().empty());
}

TEST_F(core_routing, a_call_reaches_the_owner_and_its_answers_the_caller)
{
	auto *server = connect();
	uint32_t id = publish(server, "test");
	auto *caller = connect(65534, "nobody", "nogroup");
	// The caller is not root here, so the call needs a rule to get through.
	core.acl().add_json(R"({"user": "nobody", "access": {"test": {"methods": ["echo"]}}})");

	invoke(caller, 42, id);
	auto in = take(server);
	ASSERT_EQ(1u, in.size());
	EXPECT_EQ(UBUS_MSG_INVOKE, in[0].hdr.type);
	// The caller sent peer 0. The server sees the caller's id instead, which it needs to address
	// its answers, while the sequence number arrives unchanged.
	EXPECT_EQ(caller->id, in[0].hdr.peer);
	EXPECT_EQ(42, in[0].hdr.seq);
	EXPECT_EQ("echo", in[0].str(UBUS_ATTR_METHOD));
	EXPECT_EQ("nobody", in[0].str(UBUS_ATTR_USER));
	EXPECT_EQ("nogroup", in[0].str(UBUS_ATTR_GROUP));
	EXPECT_NE(nullptr, in[0].attr(UBUS_ATTR_DATA));

	// A call may have several DATA answers; only the status closes it and brings pending_calls
	// back to 0.
	answer(server, UBUS_MSG_DATA, 42, caller->id);
	answer(server, UBUS_MSG_DATA, 42, caller->id);
	answer(server, UBUS_MSG_STATUS, 42, caller->id, 0);
	auto out = take(caller);
	ASSERT_EQ(3u, out.size());
	EXPECT_EQ(UBUS_MSG_DATA, out[0].hdr.type);
	EXPECT_EQ(UBUS_MSG_DATA, out[1].hdr.type);
	EXPECT_EQ(UBUS_MSG_STATUS, out[2].hdr.type);
	EXPECT_EQ(server->id, out[2].hdr.peer);
	EXPECT_EQ(0u, core.pending_calls());

	// Once the status is through, the call is over: nothing more gets through.
	answer(server, UBUS_MSG_DATA, 42, caller->id);
	EXPECT_TRUE(take(caller).empty());
}

// The intruder tries the right sequence number, 7, and one that was never used, 8. Neither may
// reach the caller, and the real call has to stay open so that its server can still answer.
TEST_F(core_routing, nobody_but_the_server_may_answer_a_call)
{
	auto *server = connect();
	uint32_t id = publish(server, "test");
	auto *caller = connect();
	auto *intruder = connect();
	invoke(caller, 7, id);
	take(server);

	answer(intruder, UBUS_MSG_STATUS, 7, caller->id, 0);
	answer(intruder, UBUS_MSG_STATUS, 8, caller->id, 0);
	EXPECT_TRUE(take(caller).empty());
	EXPECT_EQ(1u, core.pending_calls());
}

// A refused call must produce one status for the caller and nothing for the server, which is why
// both queues are checked for each case.
TEST_F(core_routing, refusals_come_from_the_daemon)
{
	auto *server = connect();
	uint32_t id = publish(server, "file");
	auto *caller = connect(65534, "nobody", "nogroup");
	struct refusal_case {
		const char *what;
		uint32_t object;
		int status;
	};
	const refusal_case cases[] = {
	        {"unknown object", id + 1000, UBUS_STATUS_NOT_FOUND},
	        {"no rule grants it", id, UBUS_STATUS_PERMISSION_DENIED},
	};
	for (const auto &c : cases) {
		invoke(caller, 3, c.object);
		auto got = take(caller);
		ASSERT_EQ(1u, got.size()) << c.what;
		EXPECT_EQ(c.status, got[0].status()) << c.what;
		EXPECT_TRUE(take(server).empty()) << c.what;
	}

	msg_builder pub;
	pub.str(UBUS_ATTR_OBJPATH, "mine");
	send(caller, UBUS_MSG_ADD_OBJECT, 4, 0, pub);
	EXPECT_EQ(UBUS_STATUS_PERMISSION_DENIED, take(caller)[0].status());

	// Rules added while clients are connected take effect on their next request: the same message
	// that was denied above is now accepted, as "mi*" covers "mine".
	core.acl().add_json(R"({"group": "nogroup", "publish": ["mi*"]})");
	send(caller, UBUS_MSG_ADD_OBJECT, 5, 0, pub);
	EXPECT_EQ(UBUS_STATUS_OK, take(caller).back().status());
}

// Two calls are open when the server goes, and the daemon ends both on its behalf, naming the
// object in each status. A call made afterwards gets NOT_FOUND, because the object went with its
// owner.
TEST_F(core_routing, calls_end_with_no_response_when_the_server_leaves)
{
	auto *server = connect();
	uint32_t id = publish(server, "test");
	auto *caller = connect();
	invoke(caller, 1, id);
	invoke(caller, 2, id);
	core.remove_client(server);

	auto got = take(caller);
	ASSERT_EQ(2u, got.size());
	for (auto &r : got) {
		EXPECT_EQ(UBUS_STATUS_NO_RESPONSE, r.status());
		EXPECT_EQ(id, r.u32(UBUS_ATTR_OBJID));
	}
	EXPECT_EQ(0u, core.pending_calls());
	invoke(caller, 3, id);
	EXPECT_EQ(UBUS_STATUS_NOT_FOUND, take(caller)[0].status());
}

TEST_F(core_routing, a_caller_that_leaves_takes_its_calls_along)
{
	auto *server = connect();
	uint32_t id = publish(server, "test");
	auto *caller = connect();
	// Saved now because caller must not be used after remove_client.
	uint32_t caller_id = caller->id;
	invoke(caller, 1, id);
	core.remove_client(caller);
	EXPECT_EQ(0u, core.pending_calls());
	// Clears the invoke frame out of the server's queue before the late answer is sent.
	take(server);
	answer(server, UBUS_MSG_STATUS, 1, caller_id, 0); // must go nowhere
	EXPECT_EQ(nullptr, core.find_client(caller_id));
}

// Both clients send the same message, so the different results can only come from who is asking.
// The refused attempt must leave the object in place, or the owner's removal would fail.
TEST_F(core_routing, removing_an_object_is_for_its_owner_only)
{
	auto *owner = connect();
	uint32_t id = publish(owner, "test");
	auto *other = connect();
	msg_builder m;
	m.u32(UBUS_ATTR_OBJID, id);
	send(other, UBUS_MSG_REMOVE_OBJECT, 1, 0, m);
	EXPECT_EQ(UBUS_STATUS_PERMISSION_DENIED, take(other)[0].status());
	send(owner, UBUS_MSG_REMOVE_OBJECT, 2, 0, m);
	EXPECT_EQ(UBUS_STATUS_OK, take(owner).back().status());
	EXPECT_TRUE(core.objects().by_name().empty());
}

// Each bad message has to be answered with exactly one status that carries its sequence number,
// here 9, so that the sender can tell which request failed.
TEST_F(core_routing, unknown_and_malformed_messages_get_an_error_status)
{
	auto *c = connect();
	struct bad_case {
		const char *what;
		uint8_t type;
		bool broken_attr;
		int status;
	};
	const bad_case cases[] = {
	        {"subscriptions are not offered", UBUS_MSG_SUBSCRIBE, false, UBUS_STATUS_INVALID_COMMAND},
	        {"type beyond the set", 77, false, UBUS_STATUS_INVALID_COMMAND},
	        {"hello from a client", UBUS_MSG_HELLO, false, UBUS_STATUS_INVALID_COMMAND},
	        {"object id of the wrong size", UBUS_MSG_INVOKE, true, UBUS_STATUS_INVALID_ARGUMENT},
	        {"invoke without a method", UBUS_MSG_INVOKE, false, UBUS_STATUS_INVALID_ARGUMENT},
	};
	for (const auto &b : cases) {
		msg_builder m;
		if (b.broken_attr) {
			// Two bytes where the object id takes four, so the attribute fails the size check.
			uint16_t half = 1;
			m.raw(UBUS_ATTR_OBJID, &half, sizeof(half));
		}
		send(c, b.type, 9, 0, m);
		auto got = take(c);
		ASSERT_EQ(1u, got.size()) << b.what;
		EXPECT_EQ(b.status, got[0].status()) << b.what;
		EXPECT_EQ(9, got[0].hdr.seq) << b.what;
	}
}

class core_queue_bound : public core_fixture
{
      protected:
	// A limit of 4096 bytes is reached after a modest number of small answers.
	core_queue_bound() : core_fixture(4096) {}
};

TEST_F(core_queue_bound, a_client_that_does_not_read_overflows)
{
	auto *c = connect();
	msg_builder ping;
	// The client's queue is never taken, so the ping answers pile up. The cap of 1000 rounds makes
	// the test fail instead of running forever if the overflow is not noticed.
	for (int i = 0; i < 1000 && !c->overflowed; i++)
		send(c, UBUS_MSG_PING, (uint16_t)i, 0, ping);
	EXPECT_TRUE(c->overflowed);
	// The limit has to hold after the overflow too, so the answer that didn't fit must not be in
	// the queue.
	EXPECT_LE(c->queued(), 4096u);
}

} // namespace
