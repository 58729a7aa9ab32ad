// One JSON-RPC request of the gateway, carried out on the bus without
// blocking the loop on the callee:
//   call: ask `session` `access` whether the session may call the object's
//         method in scope "ubus"; if so, forward the call with the caller's
//         arguments plus `ubus_rpc_session`, and answer [status, data].
//         Object ids come from the link's cache; one not known yet is
//         looked up only once access is granted, from a timer outside the
//         library's callbacks. A call answered "not found" through a
//         cached id is looked up once more: an object that went away
//         answers -32000, one that came back under a new id gets the call.
//         So is `session` once, when the access check finds it gone.
//   list: the objects matching the patterns with their method signatures.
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

	void on_timer();

	void ask_access(ubus_context *ctx);
	void resolve_later();
	void resolve();
	void forward();
	void list(ubus_context *ctx);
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
	bool access_retried_ = false;
	bool timer_asks_access_ = false; // else it resolves the target
	bool granted_ = false;
	json_ptr data_;
};
