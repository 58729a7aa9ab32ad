// One JSON-RPC request of the gateway, carried out on the bus without
// blocking the loop on the callee:
//   call: ask `session` `access` whether the session may call the object's
//         method in scope "ubus"; if so, forward the call with the caller's
//         arguments plus `ubus_rpc_session`, and answer [status, data].
//         Object ids come from the link's cache; one not known yet is
//         looked up, without blocking, only once access is granted. A
//         call answered "not found" through a cached id is looked up once
//         more: an object that went away answers -32000, one that came
//         back under a new id gets the call. So is `session` once, when
//         the access check finds it gone.
//   list: the objects matching the patterns with their method signatures,
//         one pattern after the other.
// A look-up the bus leaves unanswered for gateway_lookup_timeout_ms
// answers -32000, as when the bus is down.
// The reply is handed to the owner's callback exactly once; destroying the
// record before then drops the reply and forgets the bus request.
#pragma once

#include <cstddef>

#include "jsonrpc.h"
#include "libubus.h"
#include "loop_watch.h"

struct bus_link;

class gateway_call
{
      public:
	using done_fn = void (*)(void *owner, size_t index, json_ptr reply);

	gateway_call(bus_link *bus, const jsonrpc_request &req, int call_timeout_ms, done_fn done, void *owner,
	             size_t index);
	~gateway_call();
	gateway_call(const gateway_call &) = delete;
	gateway_call &operator=(const gateway_call &) = delete;

	void start();

      private:
	static void on_access_data(ubus_request *req, int type, blob_attr *msg);
	static void on_access_done(ubus_request *req, int status);
	static void on_call_data(ubus_request *req, int type, blob_attr *msg);
	static void on_call_done(ubus_request *req, int status);
	static void on_lookup_object(ubus_context *ctx, ubus_object_data *obj, void *priv);
	static void on_lookup_done(ubus_request *req, int status);
	static void on_list_object(ubus_context *ctx, ubus_object_data *obj, void *priv);
	static void on_list_done(ubus_request *req, int status);

	void on_timer();

	void await_reply(ubus_complete_handler_t done, int timeout_ms);
	void ask_access(ubus_context *ctx);
	void send_access(uint32_t session_id);
	void look_up(bool session);
	void looked_up(int status);
	void resolve_later();
	void resolve();
	void resolved(int status);
	void forward();
	void list(ubus_context *ctx);
	void list_next();
	void finish_error(int code);
	void finish(json_ptr reply);

	bus_link *bus_;
	jsonrpc_request rq_;
	int call_timeout_ms_;
	done_fn done_;
	void *owner_;
	size_t index_;

	ubus_context *ctx_ = nullptr;
	ubus_request req_{};
	bool req_active_ = false;
	bool finished_ = false;
	timer_watch<gateway_call> timer_{this, &gateway_call::on_timer};
	uint32_t target_id_ = 0;
	bool from_cache_ = false; // target_id_ may be stale
	bool retrying_ = false;   // a look-up after "not found" through stale_id_
	uint32_t stale_id_ = 0;
	bool looking_up_session_ = false; // else the target
	uint32_t found_id_ = 0;           // the first object a look-up names
	size_t list_done_ = 0;            // patterns looked up
	bool access_retried_ = false;
	bool timer_asks_access_ = false; // else it resolves the target
	bool granted_ = false;
	json_ptr data_; // of the call, or the objects of a list
};
