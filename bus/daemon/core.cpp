// Client lifecycle, dispatch of incoming frames by type, and the output
// queues. Handlers of the individual messages live in objects.cpp and
// invoke.cpp.
#include "core.h"

#include <stdlib.h>

namespace ubusd
{

core::core(size_t queue_limit) : queue_limit_(queue_limit) {}

bus_client *core::add_client(const peer_identity &who)
{
	auto c = std::make_unique<bus_client>();
	c->id = reg_.new_id();
	c->who = who;
	bus_client *raw = c.get();
	clients_[raw->id] = std::move(c);

	buf_.reset(0);
	queue(raw, UBUS_MSG_HELLO, 0, raw->id, buf_.head());
	return raw;
}

bus_client *core::find_client(uint32_t id)
{
	auto it = clients_.find(id);
	return it == clients_.end() ? nullptr : it->second.get();
}

// Pending calls are ended before the id is released, because they are keyed by it and a later
// client given the same id would inherit them. The id is copied since the last line frees c, after
// which no caller may use the pointer.
void core::remove_client(bus_client *c)
{
	uint32_t id = c->id;
	while (!c->objects.empty()) {
		bus_object *obj = reg_.find(c->objects.back());
		c->objects.pop_back();
		if (obj)
			reg_.remove_object(obj);
	}
	end_calls_of(id);
	reg_.release_id(id);
	clients_.erase(id);
}

void core::receive(bus_client *c, const ubus_wire::frame &f)
{
	blob_attr *tb[__UBUS_ATTR_LAST];
	if (!ubus_wire::parse_attrs(f.msg, tb)) {
		send_status(c, f.hdr.seq, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	switch (f.hdr.type) {
	case UBUS_MSG_PING:
		handle_ping(c, f.hdr);
		break;
	case UBUS_MSG_LOOKUP:
		handle_lookup(c, f.hdr, tb);
		break;
	case UBUS_MSG_ADD_OBJECT:
		handle_add_object(c, f.hdr, tb);
		break;
	case UBUS_MSG_REMOVE_OBJECT:
		handle_remove_object(c, f.hdr, tb);
		break;
	case UBUS_MSG_INVOKE:
		handle_invoke(c, f.hdr, tb);
		break;
	case UBUS_MSG_DATA:
	case UBUS_MSG_STATUS:
		handle_answer(c, f, tb);
		break;
	default:
		send_status(c, f.hdr.seq, UBUS_STATUS_INVALID_COMMAND);
		break;
	}
}

void core::handle_ping(bus_client *c, const ubus_wire::header &hdr)
{
	send_status(c, hdr.seq, UBUS_STATUS_OK);
}

std::vector<uint32_t> core::take_dirty()
{
	std::vector<uint32_t> out;
	// The swap starts a new batch, and clearing the flags lets queue list a client again. Ids of
	// clients removed meanwhile stay in the result, so the caller must look each one up.
	out.swap(dirty_);
	for (uint32_t id : out)
		if (bus_client *c = find_client(id))
			c->dirty = false;
	return out;
}

void core::queue(bus_client *c, uint8_t type, uint16_t seq, uint32_t peer, const blob_attr *msg)
{
	if (c->overflowed)
		return;
	// A frame is queued whole or not at all, so a client is never left with a truncated one. An
	// overflowed client is still marked dirty below, which is how flush comes to drop it.
	if (c->queued() + UBUS_MSG_HDR_LEN + blob_pad_len(msg) > queue_limit_) {
		c->overflowed = true;
	} else {
		if (c->sent > 0 && c->sent == c->out.size()) {
			c->out.clear();
			c->sent = 0;
		}
		ubus_wire::append_frame(c->out, {type, seq, peer}, msg);
	}
	if (!c->dirty) {
		c->dirty = true;
		dirty_.push_back(c->id);
	}
}

void core::send_status(bus_client *c, uint16_t seq, int status, uint32_t object)
{
	buf_.reset(0);
	blob_put_int32(buf_.get(), UBUS_ATTR_STATUS, status);
	if (object)
		blob_put_int32(buf_.get(), UBUS_ATTR_OBJID, (int32_t)object);
	queue(c, UBUS_MSG_STATUS, seq, UBUS_DAEMON_ID, buf_.head());
}

} // namespace ubusd
