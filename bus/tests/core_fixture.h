// Drives the daemon's message handling with fake clients: frames go in as
// built messages, and each client's output queue is read back as frames.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blobmsg.h"
#include "core.h"
#include "message_buf.h"

namespace core_test
{

// A message under construction; a tiny fluent wrapper around a blob buffer.
class msg_builder
{
      public:
	msg_builder &u32(int id, uint32_t v)
	{
		blob_put_u32(buf_.get(), id, v);
		return *this;
	}
	msg_builder &raw(int id, const void *p, unsigned int len)
	{
		blob_put(buf_.get(), id, p, len);
		return *this;
	}
	msg_builder &str(int id, const char *s)
	{
		blob_put_string(buf_.get(), id, s);
		return *this;
	}
	// A DATA table holding one string member.
	msg_builder &data(const char *name, const char *value)
	{
		void *c = blob_nest_start(buf_.get(), UBUS_ATTR_DATA);
		blobmsg_add_string(buf_.get(), name, value);
		blob_nest_end(buf_.get(), c);
		return *this;
	}
	msg_builder &signature(const char *method, const char *arg)
	{
		void *c = blob_nest_start(buf_.get(), UBUS_ATTR_SIGNATURE);
		void *t = blobmsg_open_table(buf_.get(), method);
		blobmsg_add_u32(buf_.get(), arg, BLOBMSG_TYPE_STRING);
		blobmsg_close_table(buf_.get(), t);
		blob_nest_end(buf_.get(), c);
		return *this;
	}
	blob_attr *head()
	{
		return buf_.head();
	}

      private:
	message_buf buf_{0};
};

// One frame copied out of a client's queue, so it stays valid after the queue is cleared. The
// attributes returned by attr() point into raw and must not outlive this object.
struct received {
	ubus_wire::header hdr;
	std::string raw; // the container attribute

	blob_attr *msg()
	{
		return reinterpret_cast<blob_attr *>(raw.data());
	}
	blob_attr *attr(int id)
	{
		blob_attr *tb[__UBUS_ATTR_LAST];
		EXPECT_TRUE(ubus_wire::parse_attrs(msg(), tb));
		return tb[id];
	}
	int status()
	{
		// A missing status gives -1, which can't be mistaken for UBUS_STATUS_OK, the value 0.
		return attr(UBUS_ATTR_STATUS) ? blob_get_int32(attr(UBUS_ATTR_STATUS)) : -1;
	}
	uint32_t u32(int id)
	{
		return attr(id) ? blob_get_u32(attr(id)) : 0;
	}
	std::string str(int id)
	{
		return attr(id) ? blob_get_string(attr(id)) : "";
	}
};

class core_fixture : public ::testing::Test
{
      protected:
	// limit bounds a client's output queue; a derived fixture passes a small one to reach the
	// overflow quickly.
	explicit core_fixture(size_t limit = ubusd::core::default_queue_limit) : core(limit) {}

	// The default identity is root, which the access rules let through, so tests that aren't about
	// access need no rules.
	ubusd::bus_client *connect(uid_t uid = 0, const char *user = "root", const char *group = "root")
	{
		ubusd::peer_identity who;
		who.uid = uid;
		who.gid = uid;
		who.user = user;
		who.group = group;
		ubusd::bus_client *c = core.add_client(who);
		take(c); // the HELLO
		return c;
	}

	// Sends the message through the real framing code and back, so the core receives a frame as
	// the reader would deliver it. A failed ASSERT leaves only this function, and the test goes on
	// without the message having been received.
	void send(ubusd::bus_client *c, uint8_t type, uint16_t seq, uint32_t peer, msg_builder &m)
	{
		std::string bytes;
		ubus_wire::append_frame(bytes, {type, seq, peer}, m.head());
		ubus_wire::frame_reader r;
		size_t room;
		uint8_t *at = r.space(room);
		memcpy(at, bytes.data(), bytes.size());
		r.commit(bytes.size());
		ubus_wire::frame f;
		ASSERT_EQ(ubus_wire::frame_reader::result::frame, r.next(f));
		core.receive(c, f);
	}

	// Returns what is queued for c and empties the queue, so the next call shows only newer
	// frames. Tests rely on this to separate the answers of one step from those of the next.
	std::vector<received> take(ubusd::bus_client *c)
	{
		std::vector<received> out;
		size_t at = c->sent;
		// The four extra bytes are the attribute header, which must be there before the message's
		// length can be read.
		while (at + UBUS_MSG_HDR_LEN + 4 <= c->out.size()) {
			const auto *p = reinterpret_cast<const uint8_t *>(c->out.data() + at);
			received r;
			r.hdr = {p[1], blob_be16_load(p + 2), blob_be32_load(p + 4)};
			size_t len = blob_raw_len(reinterpret_cast<const blob_attr *>(p + UBUS_MSG_HDR_LEN));
			r.raw.assign(c->out.data() + at + UBUS_MSG_HDR_LEN, len);
			out.push_back(std::move(r));
			at += UBUS_MSG_HDR_LEN + len;
		}
		c->out.clear();
		c->sent = 0;
		core.take_dirty();
		return out;
	}

	// Publishes name for c; returns the object id.
	uint32_t publish(ubusd::bus_client *c, const char *name)
	{
		msg_builder m;
		m.str(UBUS_ATTR_OBJPATH, name).signature("echo", "text");
		send(c, UBUS_MSG_ADD_OBJECT, 100, 0, m);
		auto got = take(c);
		// A successful add brings two frames. The id is read from the last one, which also carries
		// the status.
		EXPECT_EQ(2u, got.size());
		EXPECT_EQ(UBUS_STATUS_OK, got.back().status());
		return got.back().u32(UBUS_ATTR_OBJID);
	}

	// The frame's peer is 0 because the object id alone selects the receiver; the daemon finds the
	// owner from it.
	void invoke(ubusd::bus_client *caller, uint16_t seq, uint32_t object, const char *method = "echo")
	{
		msg_builder m;
		m.u32(UBUS_ATTR_OBJID, object).str(UBUS_ATTR_METHOD, method).data("text", "hello");
		send(caller, UBUS_MSG_INVOKE, seq, 0, m);
	}

	// seq and caller must be those of the call as the server saw it, since the pair identifies the
	// call being answered. status matters only for a STATUS message.
	void answer(ubusd::bus_client *server, uint8_t type, uint16_t seq, uint32_t caller, int status = 0)
	{
		msg_builder m;
		if (type == UBUS_MSG_STATUS)
			m.u32(UBUS_ATTR_STATUS, (uint32_t)status);
		else
			m.data("reply", "yes");
		send(server, type, seq, caller, m);
	}

	ubusd::core core;
};

} // namespace core_test
