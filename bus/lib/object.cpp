// Published objects: registration with the daemon (announcing the method
// signature), incoming calls, replies and deferred answers.
#include "context.h"

#include <string.h>

namespace ubus_lib
{

namespace
{

// An empty argument table for calls that carry none.
struct empty_table {
	blob_attr attr;
	empty_table()
	{
		// id_len holds the attribute id in its upper bits and the length, header included, in its
		// lower ones. A length of just sizeof(blob_attr) therefore means an attribute with no
		// members.
		blob_be32_store(&attr.id_len, (UBUS_ATTR_DATA << BLOB_ATTR_ID_SHIFT) | sizeof(blob_attr));
	}
};

// Picks the object's own table and falls back to the one of its type. An object with neither must
// have n_methods 0, since callers index the returned pointer up to count.
const ubus_method *methods_of(const ubus_object *obj, int &count)
{
	if (obj->methods || !obj->type) {
		count = obj->n_methods;
		return obj->methods;
	}
	count = obj->type->n_methods;
	return obj->type->methods;
}

// One table per method, in table order, naming each argument the mask
// keeps with its blobmsg type.
bool put_signature(blob_buf *buf, const ubus_object *obj)
{
	int count;
	const ubus_method *methods = methods_of(obj, count);
	void *sig = blob_nest_start(buf, UBUS_ATTR_SIGNATURE);
	// Giving up halfway leaves an unfinished message in buf, so the caller must not send it after
	// a false result.
	if (!sig)
		return false;
	for (int i = 0; i < count; i++) {
		const ubus_method &m = methods[i];
		void *table = blobmsg_open_table(buf, m.name);
		if (!table)
			return false;
		for (int j = 0; j < m.n_policy; j++) {
			// A zero mask keeps all arguments. Otherwise bit j decides about argument j: a mask of
			// 5 keeps arguments 0 and 2 and drops 1. The width test comes first because shifting
			// by more bits than the type has is undefined, so arguments past the last bit are
			// dropped.
			if (m.mask && !(j < (int)(8 * sizeof(m.mask)) && (m.mask & (1UL << j))))
				continue;
			if (blobmsg_add_u32(buf, m.policy[j].name, (uint32_t)m.policy[j].type) < 0)
				return false;
		}
		blobmsg_close_table(buf, table);
	}
	blob_nest_end(buf, sig);
	return true;
}

struct registration {
	uint32_t id = 0;
	uint32_t type_id = 0;
};

// Copies the ids out of the answer, as msg is only at hand during the callback. An absent
// attribute leaves its field at 0, which ubus_add_object treats as a failure in the case of the
// object id.
void on_registered(ubus_request *req, int, blob_attr *msg)
{
	auto *out = static_cast<registration *>(req->priv);
	blob_attr *tb[__UBUS_ATTR_LAST];
	if (!ubus_wire::parse_attrs(msg, tb))
		return;
	if (tb[UBUS_ATTR_OBJID])
		out->id = blob_get_u32(tb[UBUS_ATTR_OBJID]);
	if (tb[UBUS_ATTR_OBJTYPE])
		out->type_id = blob_get_u32(tb[UBUS_ATTR_OBJTYPE]);
}

int register_object(ubus_context *ctx, ubus_object *obj, bool by_type_id, registration &reg)
{
	ctx->buf.reset(0);
	blob_put_string(ctx->buf.get(), UBUS_ATTR_OBJPATH, obj->name);
	if (by_type_id)
		blob_put_int32(ctx->buf.get(), UBUS_ATTR_OBJTYPE, (int32_t)obj->type->id);
	else if (!put_signature(ctx->buf.get(), obj))
		return UBUS_STATUS_UNKNOWN_ERROR;
	if (blob_len(ctx->buf.head()) > UBUS_MAX_MSGLEN)
		return UBUS_STATUS_INVALID_ARGUMENT;
	return daemon_request(ctx, UBUS_MSG_ADD_OBJECT, ctx->buf.head(), on_registered, &reg);
}

// Compares addresses and doesn't read obj, so an object that was never added can be asked about
// although its list links and id hold nothing useful.
bool is_published(ubus_context *ctx, const ubus_object *obj)
{
	ubus_object *pos;
	list_for_each_entry(pos, &ctx->objects, list)
	{
		if (pos == obj)
			return true;
	}
	return false;
}

// Ids are compared only among objects in the context's list, so an object is out of reach for
// calls as soon as ubus_remove_object unlinks it.
ubus_object *find_object(ubus_context *ctx, uint32_t id)
{
	ubus_object *pos;
	list_for_each_entry(pos, &ctx->objects, list)
	{
		if (pos->id == id)
			return pos;
	}
	return nullptr;
}

const ubus_method *find_method(const ubus_object *obj, const char *name)
{
	int count;
	const ubus_method *methods = methods_of(obj, count);
	for (int i = 0; i < count; i++)
		if (strcmp(methods[i].name, name) == 0)
			return &methods[i];
	return nullptr;
}

int send_status(ubus_context *ctx, const ubus_request_data *req, int status)
{
	ctx->buf.reset(0);
	blob_put_int32(ctx->buf.get(), UBUS_ATTR_STATUS, status);
	blob_put_int32(ctx->buf.get(), UBUS_ATTR_OBJID, (int32_t)req->object);
	return send_frame(ctx, UBUS_MSG_STATUS, req->seq, req->peer, ctx->buf.head());
}

} // namespace

// Resolves object, method and arguments in that order, then runs the handler. A step that fails
// answers with its own status and stops, so the caller gets a result instead of waiting for its
// timeout.
void handle_invoke(ubus_context *ctx, const ubus_wire::header &hdr, blob_attr **tb)
{
	ubus_request_data req{};
	req.object = tb[UBUS_ATTR_OBJID] ? blob_get_u32(tb[UBUS_ATTR_OBJID]) : 0;
	req.peer = hdr.peer;
	req.seq = hdr.seq;
	req.fd = -1;
	req.req_fd = -1;

	ubus_object *obj = find_object(ctx, req.object);
	if (!obj) {
		send_status(ctx, &req, UBUS_STATUS_NOT_FOUND);
		return;
	}
	// A call without a method name looks for "", which ends in METHOD_NOT_FOUND unless a method
	// has an empty name.
	const char *name = tb[UBUS_ATTR_METHOD] ? blob_get_string(tb[UBUS_ATTR_METHOD]) : "";
	const ubus_method *method = find_method(obj, name);
	if (!method || !method->handler) {
		send_status(ctx, &req, UBUS_STATUS_METHOD_NOT_FOUND);
		return;
	}
	// Shared by the calls that carry no DATA, so handlers get a table to parse rather than null.
	// Being static, it is built once, on the first call that gets this far.
	static empty_table empty;
	blob_attr *args = tb[UBUS_ATTR_DATA] ? tb[UBUS_ATTR_DATA] : &empty.attr;
	// The check has to come before as_table and the handler, which both work on the members.
	if (!blobmsg_check_container(args, true)) {
		send_status(ctx, &req, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	if (args != &empty.attr)
		as_table(args);
	req.acl_user = tb[UBUS_ATTR_USER] ? blob_get_string(tb[UBUS_ATTR_USER]) : "";
	req.acl_group = tb[UBUS_ATTR_GROUP] ? blob_get_string(tb[UBUS_ATTR_GROUP]) : "";
	req.acl_object = obj->name;

	int status = method->handler(ctx, obj, &req, method->name, args);
	// A handler that called ubus_defer_request has set the flag on this req. Its return value is
	// then ignored, and the status goes out later through ubus_complete_deferred_request.
	if (!req.deferred)
		send_status(ctx, &req, status);
}

} // namespace ubus_lib

using namespace ubus_lib;

int ubus_add_object(ubus_context *ctx, ubus_object *obj)
{
	// Linking an object a second time would corrupt the list, so one that is already published is
	// turned away before anything is sent.
	if (!obj->name || !*obj->name || is_published(ctx, obj))
		return UBUS_STATUS_INVALID_ARGUMENT;
	registration reg;
	// A nonzero id means an earlier object of this type was registered, so the signature need not
	// be sent again.
	bool by_type_id = obj->type && obj->type->id != 0;
	int status = register_object(ctx, obj, by_type_id, reg);
	if (status == UBUS_STATUS_NOT_FOUND && by_type_id) {
		// The daemon forgets a type with its last object; announce it anew.
		obj->type->id = 0;
		status = register_object(ctx, obj, false, reg);
	}
	if (status != UBUS_STATUS_OK)
		return status;
	if (!reg.id)
		return UBUS_STATUS_UNKNOWN_ERROR;
	// The object is filled in and linked only after the daemon has accepted it, so a failed add
	// leaves it unpublished and it can be added again.
	obj->id = reg.id;
	if (obj->type)
		obj->type->id = reg.type_id;
	list_add_tail(&obj->list, &ctx->objects);
	return UBUS_STATUS_OK;
}

int ubus_remove_object(ubus_context *ctx, ubus_object *obj)
{
	if (!is_published(ctx, obj))
		return UBUS_STATUS_INVALID_ARGUMENT;
	ctx->buf.reset(0);
	blob_put_int32(ctx->buf.get(), UBUS_ATTR_OBJID, (int32_t)obj->id);
	int status = daemon_request(ctx, UBUS_MSG_REMOVE_OBJECT, ctx->buf.head(), nullptr, nullptr);
	if (status != UBUS_STATUS_OK && status != UBUS_STATUS_NOT_FOUND)
		return status;
	list_del(&obj->list);
	obj->id = 0;
	return UBUS_STATUS_OK;
}

int ubus_send_reply(ubus_context *ctx, ubus_request_data *req, blob_attr *msg)
{
	if (!msg)
		return UBUS_STATUS_INVALID_ARGUMENT;
	ctx->buf.reset(0);
	blob_put_int32(ctx->buf.get(), UBUS_ATTR_OBJID, (int32_t)req->object);
	if (!blob_put(ctx->buf.get(), UBUS_ATTR_DATA, blob_data(msg), (unsigned int)blob_len(msg)))
		return UBUS_STATUS_UNKNOWN_ERROR;
	if (blob_len(ctx->buf.head()) > UBUS_MAX_MSGLEN)
		return UBUS_STATUS_INVALID_ARGUMENT;
	return send_frame(ctx, UBUS_MSG_DATA, req->seq, req->peer, ctx->buf.head());
}

// Needed because the req a handler receives is a local of handle_invoke and is gone once the
// handler has returned. The copy is made before the flag is set, so new_req does not pick up the
// mark given to req here.
void ubus_defer_request(ubus_context *, ubus_request_data *req, ubus_request_data *new_req)
{
	*new_req = *req;
	req->deferred = true;
}

int ubus_complete_deferred_request(ubus_context *ctx, ubus_request_data *req, int status)
{
	return send_status(ctx, req, status);
}
