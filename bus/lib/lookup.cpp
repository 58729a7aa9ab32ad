// Finding objects by name.
#include "context.h"

namespace
{

struct lookup_state {
	ubus_context *ctx;
	ubus_lookup_handler_t cb;
	void *priv;
};

void on_object(ubus_request *req, int, blob_attr *msg)
{
	auto *st = static_cast<lookup_state *>(req->priv);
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
	if (st->cb)
		st->cb(st->ctx, &obj, st->priv);
}

void on_first_id(ubus_context *, ubus_object_data *obj, void *priv)
{
	auto *id = static_cast<uint32_t *>(priv);
	if (!*id)
		*id = obj->id;
}

} // namespace

int ubus_lookup(ubus_context *ctx, const char *path, ubus_lookup_handler_t cb, void *priv)
{
	ctx->buf.reset(0);
	if (path)
		blob_put_string(ctx->buf.get(), UBUS_ATTR_OBJPATH, path);
	lookup_state st{ctx, cb, priv};
	return ubus_lib::daemon_request(ctx, UBUS_MSG_LOOKUP, ctx->buf.head(), on_object, &st);
}

int ubus_lookup_id(ubus_context *ctx, const char *path, uint32_t *id)
{
	if (!path || !id)
		return UBUS_STATUS_INVALID_ARGUMENT;
	*id = 0;
	int status = ubus_lookup(ctx, path, on_first_id, id);
	if (status == UBUS_STATUS_OK && !*id)
		return UBUS_STATUS_NOT_FOUND;
	return status;
}
