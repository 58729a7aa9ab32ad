#include "gateway_call.h"

#include "blobmsg_json.h"
#include "bus_link.h"
#include "message_buf.h"

namespace
{

constexpr int access_timeout_ms = 10000;

gateway_call *of(ubus_request *req)
{
	return static_cast<gateway_call *>(req->priv);
}

const char *type_name(int type)
{
	switch (type) {
	case BLOBMSG_TYPE_ARRAY:
		return "array";
	case BLOBMSG_TYPE_TABLE:
		return "object";
	case BLOBMSG_TYPE_STRING:
		return "string";
	case BLOBMSG_TYPE_INT64:
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT16:
	case BLOBMSG_CAST_INT64:
		return "number";
	case BLOBMSG_TYPE_INT8:
		return "boolean";
	case BLOBMSG_TYPE_DOUBLE:
		return "double";
	default:
		return "unknown";
	}
}

// {method: {argument: type}} of one object's signature.
json_object *signature_json(const blob_attr *signature)
{
	json_object *methods = json_object_new_object();
	const blob_attr *method, *arg;
	size_t rem, arem;
	blob_for_each_attr(method, signature, rem)
	{
		if (blobmsg_type(method) != BLOBMSG_TYPE_TABLE)
			continue;
		json_object *args = json_object_new_object();
		blobmsg_for_each_attr(arg, method, arem)
		{
			int type =
			        blobmsg_type(arg) == BLOBMSG_TYPE_INT32 ? static_cast<int>(blobmsg_get_u32(arg)) : -1;
			json_object_object_add(args, blobmsg_name(arg), json_object_new_string(type_name(type)));
		}
		json_object_object_add(methods, blobmsg_name(method), args);
	}
	return methods;
}

void on_list_object(ubus_context *, ubus_object_data *obj, void *priv)
{
	auto *result = static_cast<json_object *>(priv);
	json_object_object_add(result, obj->path, signature_json(obj->signature));
}

} // namespace

gateway_call::gateway_call(bus_link *bus, const jsonrpc_request &req, int call_timeout_ms, done_fn done,
                           void *owner, size_t index)
    : bus_(bus), rq_(req), call_timeout_ms_(call_timeout_ms), done_(done), owner_(owner), index_(index)
{
}

gateway_call::~gateway_call()
{
	timer_.cancel();
	if (req_active_)
		ubus_abort_request(ctx_, &req_);
}

void gateway_call::start()
{
	ubus_context *ctx = bus_link_get(bus_);
	if (!ctx)
		return finish_error(JSONRPC_OBJECT_NOT_FOUND);
	if (rq_.kind == jsonrpc_kind::list)
		return list(ctx);
	ask_access(ctx);
}

// The session object's id is cached, so asking costs no look-up after the
// first call on a connection.
void gateway_call::ask_access(ubus_context *ctx)
{
	ctx_ = ctx;
	uint32_t session_id;
	if (!bus_link_lookup(bus_, "session", session_id))
		return finish_error(JSONRPC_ACCESS_DENIED);

	message_buf m;
	if (m.status() < 0)
		return finish_error(JSONRPC_INTERNAL_ERROR);
	blobmsg_add_string(m.get(), jsonrpc_session_arg, rq_.session.c_str());
	blobmsg_add_string(m.get(), "scope", "ubus");
	blobmsg_add_string(m.get(), "object", rq_.object.c_str());
	blobmsg_add_string(m.get(), "function", rq_.method.c_str());
	if (ubus_invoke_async(ctx, session_id, "access", m.head(), &req_) != UBUS_STATUS_OK) {
		bus_link_forget(bus_, "session");
		return finish_error(JSONRPC_ACCESS_DENIED);
	}
	req_.priv = this;
	req_.data_cb = on_access_data;
	req_.complete_cb = on_access_done;
	req_active_ = true;
	ubus_complete_request_async(ctx, &req_, access_timeout_ms);
}

void gateway_call::on_access_data(ubus_request *req, int, blob_attr *msg)
{
	static const blobmsg_policy policy = {"access", BLOBMSG_TYPE_BOOL};
	blob_attr *tb;
	blobmsg_parse(&policy, 1, &tb, blob_data(msg), static_cast<unsigned>(blob_len(msg)));
	of(req)->granted_ = tb && blobmsg_get_bool(tb);
}

void gateway_call::on_access_done(ubus_request *req, int status)
{
	gateway_call *call = of(req);
	call->req_active_ = false;
	if (status == UBUS_STATUS_NOT_FOUND && !call->access_retried_) {
		bus_link_forget(call->bus_, "session");
		call->access_retried_ = true;
		call->timer_asks_access_ = true;
		call->timer_.set(0);
		return;
	}
	if (status != UBUS_STATUS_OK || !call->granted_)
		return call->finish_error(JSONRPC_ACCESS_DENIED);
	// A look-up takes "name*" as a prefix and "" as every object; the call
	// must reach the one object whose name the access check was asked
	// about, so such names find nothing.
	if (call->rq_.object.empty() || call->rq_.object.find('*') != std::string::npos)
		return call->finish_error(JSONRPC_OBJECT_NOT_FOUND);
	if (!bus_link_knows(call->bus_, call->rq_.object))
		return call->resolve_later();
	bus_link_lookup(call->bus_, call->rq_.object, call->target_id_);
	call->from_cache_ = true;
	call->forward();
}

void gateway_call::resolve_later()
{
	timer_asks_access_ = false;
	timer_.set(0);
}

void gateway_call::on_timer()
{
	if (!timer_asks_access_)
		return resolve();
	ubus_context *ctx = bus_link_get(bus_);
	if (!ctx)
		return finish_error(JSONRPC_OBJECT_NOT_FOUND);
	ask_access(ctx);
}

// Asks the bus daemon for the object's id; after a "not found" through a
// cached id, the stale id is dropped first.
void gateway_call::resolve()
{
	uint32_t stale = target_id_;
	bool retry = from_cache_;
	if (retry)
		bus_link_forget(bus_, rq_.object);
	from_cache_ = false;
	if (!bus_link_lookup(bus_, rq_.object, target_id_))
		return finish_error(JSONRPC_OBJECT_NOT_FOUND);
	// The same object is still there: "not found" was its own answer.
	if (retry && target_id_ == stale)
		return finish(jsonrpc_result_reply(rq_.id, jsonrpc_call_result(UBUS_STATUS_NOT_FOUND, nullptr)));
	ctx_ = bus_link_get(bus_);
	forward();
}

void gateway_call::forward()
{
	message_buf m;
	if (m.status() < 0)
		return finish_error(JSONRPC_INTERNAL_ERROR);
	if (rq_.args && !blobmsg_add_object(m.get(), rq_.args))
		return finish_error(JSONRPC_INVALID_PARAMS);
	blobmsg_add_string(m.get(), jsonrpc_session_arg, rq_.session.c_str());
	int rc = ubus_invoke_async(ctx_, target_id_, rq_.method.c_str(), m.head(), &req_);
	if (rc != UBUS_STATUS_OK)
		return finish(jsonrpc_result_reply(rq_.id, jsonrpc_call_result(rc, nullptr)));
	req_.priv = this;
	req_.data_cb = on_call_data;
	req_.complete_cb = on_call_done;
	req_active_ = true;
	ubus_complete_request_async(ctx_, &req_, call_timeout_ms_);
}

void gateway_call::on_call_data(ubus_request *req, int, blob_attr *msg)
{
	gateway_call *call = of(req);
	// A method answers with one data message; should one send more,
	// the first is the answer.
	if (call->data_)
		return;
	bool ok = false;
	json_ptr data(blobmsg_to_json(msg, true, &ok));
	if (ok)
		call->data_ = std::move(data);
}

void gateway_call::on_call_done(ubus_request *req, int status)
{
	gateway_call *call = of(req);
	call->req_active_ = false;
	if (status == UBUS_STATUS_NOT_FOUND && call->from_cache_ && !call->data_)
		return call->resolve_later();
	call->finish(jsonrpc_result_reply(call->rq_.id, jsonrpc_call_result(status, std::move(call->data_))));
}

void gateway_call::list(ubus_context *ctx)
{
	json_ptr result(json_object_new_object());
	if (rq_.patterns.empty())
		ubus_lookup(ctx, nullptr, on_list_object, result.get());
	for (auto &pattern : rq_.patterns)
		ubus_lookup(ctx, pattern.c_str(), on_list_object, result.get());
	finish(jsonrpc_result_reply(rq_.id, std::move(result)));
}

void gateway_call::finish_error(int code)
{
	finish(jsonrpc_error_reply(rq_.id, code));
}

void gateway_call::finish(json_ptr reply)
{
	if (finished_)
		return;
	finished_ = true;
	done_(owner_, index_, std::move(reply));
}
