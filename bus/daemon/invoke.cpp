// Calls: a caller's INVOKE goes to the object's owner with the caller's
// identity added; the owner's DATA and STATUS go back to the caller. The
// daemon answers itself only when the call cannot be delivered.
#include "core.h"

namespace ubusd
{

void core::handle_invoke(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb)
{
	if (!tb[UBUS_ATTR_OBJID] || !tb[UBUS_ATTR_METHOD]) {
		send_status(c, hdr.seq, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	uint32_t id = blob_get_u32(tb[UBUS_ATTR_OBJID]);
	bus_object *obj = reg_.find(id);
	bus_client *server = obj ? find_client(obj->owner) : nullptr;
	if (!server) {
		send_status(c, hdr.seq, UBUS_STATUS_NOT_FOUND, id);
		return;
	}
	const char *method = blob_get_string(tb[UBUS_ATTR_METHOD]);
	if (!acl_.may_invoke(c->who, obj->name.c_str(), method)) {
		send_status(c, hdr.seq, UBUS_STATUS_PERMISSION_DENIED, id);
		return;
	}

	buf_.reset(0);
	blob_put_int32(buf_.get(), UBUS_ATTR_OBJID, (int32_t)id);
	blob_put_string(buf_.get(), UBUS_ATTR_METHOD, method);
	if (blob_attr *data = tb[UBUS_ATTR_DATA])
		blob_put_raw(buf_.get(), data, (unsigned int)blob_pad_len(data));
	blob_put_string(buf_.get(), UBUS_ATTR_USER, c->who.user.c_str());
	blob_put_string(buf_.get(), UBUS_ATTR_GROUP, c->who.group.c_str());
	// The caller's message was within the limit; the identity the daemon
	// adds may push it over, and the server would have to drop it.
	if (blob_len(buf_.head()) > UBUS_MAX_MSGLEN) {
		send_status(c, hdr.seq, UBUS_STATUS_INVALID_ARGUMENT, id);
		return;
	}
	pending_[call_key(c->id, hdr.seq)] = {server->id, id};
	queue(server, UBUS_MSG_INVOKE, hdr.seq, c->id, buf_.head());
}

void core::handle_answer(bus_client *c, const ubus_wire::frame &f, blob_attr **)
{
	auto it = pending_.find(call_key(f.hdr.peer, f.hdr.seq));
	if (it == pending_.end() || it->second.server != c->id)
		return; // late, or never asked: nobody waits for it
	if (bus_client *caller = find_client(f.hdr.peer))
		queue(caller, f.hdr.type, f.hdr.seq, c->id, f.msg);
	if (f.hdr.type == UBUS_MSG_STATUS)
		pending_.erase(it);
}

void core::end_calls_of(uint32_t client_id)
{
	for (auto it = pending_.begin(); it != pending_.end();) {
		uint32_t caller = (uint32_t)(it->first >> 16);
		uint16_t seq = (uint16_t)(it->first & 0xffff);
		if (it->second.server == client_id && caller != client_id) {
			if (bus_client *c = find_client(caller))
				send_status(c, seq, UBUS_STATUS_NO_RESPONSE, it->second.object);
			it = pending_.erase(it);
		} else if (it->second.server == client_id || caller == client_id) {
			it = pending_.erase(it);
		} else {
			++it;
		}
	}
}

} // namespace ubusd
