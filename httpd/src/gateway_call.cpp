#include "gateway_call.h"

#include "blobmsg_json.h"
#include "bus_link.h"
#include "message_buf.h"
#include "server_limits.h"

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
	if (!bus_link_cached(bus_, "session", session_id))
		return look_up(true);
	send_access(session_id);
}

void gateway_call::send_access(uint32_t session_id)
{
	message_buf m;
	if (m.status() < 0)
		return finish_error(JSONRPC_INTERNAL_ERROR);
	blobmsg_add_string(m.get(), jsonrpc_session_arg, rq_.session.c_str());
	blobmsg_add_string(m.get(), "scope", "ubus");
	blobmsg_add_string(m.get(), "object", rq_.object.c_str());
	blobmsg_add_string(m.get(), "function", rq_.method.c_str());
	if (ubus_invoke_async(ctx_, session_id, "access", m.head(), &req_) != UBUS_STATUS_OK) {
		bus_link_forget(bus_, "session");
		return finish_error(JSONRPC_ACCESS_DENIED);
	}
	req_.data_cb = on_access_data;
	await_reply(on_access_done, access_timeout_ms);
}

// The request sent on req_ is left to the loop; its end comes to done.
void gateway_call::await_reply(ubus_complete_handler_t done, int timeout_ms)
{
	req_.priv = this;
	req_.complete_cb = done;
	req_active_ = true;
	ubus_complete_request_async(ctx_, &req_, timeout_ms);
}

// Asks the bus daemon for the id of `session` or of the target on ctx_;
// the answer comes to looked_up.
void gateway_call::look_up(bool session)
{
	looking_up_session_ = session;
	found_id_ = 0;
	const char *name = session ? "session" : rq_.object.c_str();
	if (int rc = ubus_lookup_async(ctx_, name, on_lookup_object, &req_); rc != UBUS_STATUS_OK)
		return looked_up(rc);
	await_reply(on_lookup_done, gateway_lookup_timeout_ms);
}

void gateway_call::on_lookup_object(ubus_context *, ubus_object_data *obj, void *priv)
{
	auto *call = static_cast<gateway_call *>(priv);
	if (!call->found_id_)
		call->found_id_ = obj->id;
}

void gateway_call::on_lookup_done(ubus_request *req, int status)
{
	gateway_call *call = of(req);
	call->req_active_ = false;
	call->looked_up(status);
}

void gateway_call::looked_up(int status)
{
	if (status == UBUS_STATUS_OK && !found_id_)
		status = UBUS_STATUS_NOT_FOUND;
	if (status == UBUS_STATUS_TIMEOUT)
		return finish_error(JSONRPC_OBJECT_NOT_FOUND);
	if (status == UBUS_STATUS_OK)
		bus_link_remember(bus_, ctx_, looking_up_session_ ? "session" : rq_.object, found_id_);
	if (!looking_up_session_)
		return resolved(status);
	if (status != UBUS_STATUS_OK)
		return finish_error(JSONRPC_ACCESS_DENIED);
	send_access(found_id_);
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
	if (!bus_link_cached(call->bus_, call->rq_.object, call->target_id_))
		return call->resolve_later();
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

// Looks the target up; after a "not found" through a cached id, the stale
// id is dropped first.
void gateway_call::resolve()
{
	stale_id_ = target_id_;
	retrying_ = from_cache_;
	if (retrying_)
		bus_link_forget(bus_, rq_.object);
	from_cache_ = false;
	ctx_ = bus_link_get(bus_);
	if (!ctx_)
		return finish_error(JSONRPC_OBJECT_NOT_FOUND);
	look_up(false);
}

void gateway_call::resolved(int status)
{
	if (status != UBUS_STATUS_OK)
		return finish_error(JSONRPC_OBJECT_NOT_FOUND);
	target_id_ = found_id_;
	// The same object is still there: "not found" was its own answer.
	if (retrying_ && target_id_ == stale_id_)
		return finish(jsonrpc_result_reply(rq_.id, jsonrpc_call_result(UBUS_STATUS_NOT_FOUND, nullptr)));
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
	req_.data_cb = on_call_data;
	await_reply(on_call_done, call_timeout_ms_);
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
	ctx_ = ctx;
	data_.reset(json_object_new_object());
	list_next();
}

// The patterns one after the other, each on req_; no pattern lists all. A
// pattern the bus cannot take is passed over, as one that matches nothing.
void gateway_call::list_next()
{
	size_t count = rq_.patterns.empty() ? 1 : rq_.patterns.size();
	while (list_done_ < count) {
		size_t i = list_done_++;
		const char *pattern = rq_.patterns.empty() ? nullptr : rq_.patterns[i].c_str();
		if (ubus_lookup_async(ctx_, pattern, on_list_object, &req_) != UBUS_STATUS_OK)
			continue;
		await_reply(on_list_done, gateway_lookup_timeout_ms);
		return;
	}
	finish(jsonrpc_result_reply(rq_.id, std::move(data_)));
}

void gateway_call::on_list_object(ubus_context *, ubus_object_data *obj, void *priv)
{
	auto *call = static_cast<gateway_call *>(priv);
	json_object_object_add(call->data_.get(), obj->path, signature_json(obj->signature));
}

void gateway_call::on_list_done(ubus_request *req, int status)
{
	gateway_call *call = of(req);
	call->req_active_ = false;
	if (status == UBUS_STATUS_TIMEOUT)
		return call->finish_error(JSONRPC_OBJECT_NOT_FOUND);
	call->list_next();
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
