// Finding objects by name, left to the loop or waited for.
#include "context.h"

namespace
{

// A look-up's data callback: each object the daemon names goes to the
// request's look-up handler.
void on_object(ubus_request *req, int, blob_attr *msg)
{
	blob_attr *tb[__UBUS_ATTR_LAST];
	if (!ubus_wire::parse_attrs(msg, tb) || !tb[UBUS_ATTR_OBJPATH] || !tb[UBUS_ATTR_OBJID])
		return;
	ubus_object_data obj{};
	obj.id = blob_get_u32(tb[UBUS_ATTR_OBJID]);
	obj.type_id = tb[UBUS_ATTR_OBJTYPE] ? blob_get_u32(tb[UBUS_ATTR_OBJTYPE]) : 0;
	obj.path = blob_get_string(tb[UBUS_ATTR_OBJPATH]);
	obj.signature = tb[UBUS_ATTR_SIGNATURE];
	if (obj.signature)
		ubus_lib::as_table(obj.signature);
	if (req->lookup_cb)
		req->lookup_cb(req->ctx, &obj, req->priv);
}

void on_first_id(ubus_context *, ubus_object_data *obj, void *priv)
{
	auto *id = static_cast<uint32_t *>(priv);
	// Zero means nothing found yet, so the first object wins when a pattern such as "test.*"
	// brings several.
	if (!*id)
		*id = obj->id;
}

} // namespace

int ubus_lookup_async(ubus_context *ctx, const char *path, ubus_lookup_handler_t cb, ubus_request *req)
{
	ctx->buf.reset(0);
	if (path)
		blob_put_string(ctx->buf.get(), UBUS_ATTR_OBJPATH, path);
	req->data_cb = on_object;
	req->lookup_cb = cb;
	return ubus_lib::send_request(ctx, req, UBUS_MSG_LOOKUP, UBUS_DAEMON_ID, ctx->buf.head(), true, true);
}

int ubus_lookup(ubus_context *ctx, const char *path, ubus_lookup_handler_t cb, void *priv)
{
	ubus_request req{};
	req.priv = priv;
	if (int rc = ubus_lookup_async(ctx, path, cb, &req); rc != UBUS_STATUS_OK)
		return rc;
	// Waited for here, so its answer is not the loop's.
	req.async = false;
	return ubus_lib::wait_for(ctx, &req, ubus_lib::daemon_timeout_ms);
}

int ubus_lookup_id(ubus_context *ctx, const char *path, uint32_t *id)
{
	if (!path || !id)
		return UBUS_STATUS_INVALID_ARGUMENT;
	*id = 0;
	int status = ubus_lookup(ctx, path, on_first_id, id);
	// An OK status without a usable object also counts as not found.
	if (status == UBUS_STATUS_OK && !*id)
		return UBUS_STATUS_NOT_FOUND;
	return status;
}
