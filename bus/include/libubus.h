// libubus: the client side of the message bus.
//
// Publishing an object:
//
//	enum { ECHO_TEXT, __ECHO_MAX };
//	static const struct blobmsg_policy echo_policy[] = {
//		{ "text", BLOBMSG_TYPE_STRING },   // ECHO_TEXT
//	};
//	static int echo(struct ubus_context *ctx, struct ubus_object *obj,
//			struct ubus_request_data *req, const char *method, struct blob_attr *msg)
//	{
//		struct blob_attr *tb[__ECHO_MAX];
//		blobmsg_parse(echo_policy, __ECHO_MAX, tb, blob_data(msg), blob_len(msg));
//		...build a reply in a blob_buf b...
//		ubus_send_reply(ctx, req, b.head);   // any number of data replies
//		return UBUS_STATUS_OK;               // the call's final status
//	}
//	static const struct ubus_method methods[] = { UBUS_METHOD("echo", echo, echo_policy) };
//	static struct ubus_object_type type = UBUS_OBJECT_TYPE("test", methods);
//	static struct ubus_object obj = { .name = "test", .type = &type,
//					  .methods = methods, .n_methods = (int)ARRAY_SIZE(methods) };
//
//	uloop_init();
//	struct ubus_context *ctx = ubus_connect(NULL);     // NULL: the default socket
//	ubus_add_uloop(ctx);
//	ubus_add_object(ctx, &obj);
//	uloop_run();
//	ubus_free(ctx);
//
// Answering later: copy the request with ubus_defer_request(ctx, req, &saved)
// inside the handler (the handler's return value is then not sent), and
// finish it with ubus_complete_deferred_request(ctx, &saved, status).
//
// Calling: ubus_lookup_id(ctx, "test", &id) (or ubus_lookup_async), then either the blocking
// ubus_invoke(ctx, id, "echo", args, data_cb, priv, timeout_ms), or
// ubus_invoke_async(ctx, id, "echo", args, &req) followed by setting
// req.data_cb / req.complete_cb and ubus_complete_request_async(ctx, &req,
// timeout_ms); the callbacks then run from the event loop.
//
// Messages are at most UBUS_MAX_MSGLEN (1 MiB): a larger call or reply is
// refused with UBUS_STATUS_INVALID_ARGUMENT before anything is sent.
//
// Every function returns a bus status (UBUS_STATUS_*, 0 on success). A
// blocking call keeps incoming calls and answers to other requests for the
// event loop, so no handler ever runs inside another one. A deferred request
// whose caller has gone is answered into the void: the daemon drops answers
// nobody waits for.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "blob.h"
#include "blobmsg.h"
#include "list.h"
#include "ubusmsg.h"
#include "uloop.h"

// The library's interface; everything else in it is hidden.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ARRAY_SIZE
#define ARRAY_SIZE(x) (sizeof(x) / sizeof((x)[0]))
#endif

struct ubus_context;
struct ubus_object;
struct ubus_request;
struct ubus_request_data;
struct ubus_object_data;

typedef int (*ubus_handler_t)(struct ubus_context *ctx, struct ubus_object *obj, struct ubus_request_data *req,
                              const char *method, struct blob_attr *msg);
typedef void (*ubus_state_handler_t)(struct ubus_context *ctx, struct ubus_object *obj);
// type is UBUS_MSG_DATA; msg is the reply table (walk it with blob_data/blob_len).
typedef void (*ubus_data_handler_t)(struct ubus_request *req, int type, struct blob_attr *msg);
typedef void (*ubus_complete_handler_t)(struct ubus_request *req, int status);
typedef void (*ubus_connection_lost_handler_t)(struct ubus_context *ctx);
typedef void (*ubus_lookup_handler_t)(struct ubus_context *ctx, struct ubus_object_data *obj, void *priv);

struct ubus_method {
	const char *name;
	ubus_handler_t handler;
	// Bit i keeps policy entry i in the announced signature; 0 keeps all.
	unsigned long mask;
	unsigned long tags;
	const struct blobmsg_policy *policy;
	int n_policy;
};

struct ubus_object_type {
	const char *name;
	// 0 until the first registration; 0 makes registration send the signature.
	uint32_t id;
	const struct ubus_method *methods;
	int n_methods;
};

struct ubus_object {
	// Link in the connection's list of published objects, searched by id.
	struct list_head list;
	const char *name;
	uint32_t id; // filled in by ubus_add_object
	const char *path;
	struct ubus_object_type *type;
	ubus_state_handler_t subscribe_cb; // not used: this bus carries no subscriptions
	bool has_subscribers;
	const struct ubus_method *methods;
	int n_methods;
};

// An incoming call. The strings point into the call's message and are only
// valid while the handler runs; a deferred copy keeps the numbers it needs
// to answer (object, peer, seq). Descriptors are not passed on this bus, so
// fd and req_fd are always -1.
struct ubus_request_data {
	uint32_t object;
	uint32_t peer;
	uint16_t seq;
	const char *acl_user;
	const char *acl_group;
	const char *acl_object;
	bool deferred;
	int fd;
	int req_fd;
};

// An outgoing request. The caller owns the record; it must stay in place
// until complete_cb has run or the request was aborted. complete_cb may
// free the record, but not the context (use the connection-lost handler
// for that).
struct ubus_request {
	struct list_head list;
	ubus_data_handler_t data_cb;
	ubus_complete_handler_t complete_cb;
	void *priv;

	// Maintained by the library.
	struct ubus_context *ctx;
	struct uloop_timeout timeout;
	uint32_t peer;
	uint16_t seq;
	int status;
	bool completed;
	bool async;
	bool raw;       // a request to the daemon: data callbacks get the whole message
	bool bad_reply; // a data reply was malformed and dropped
	ubus_lookup_handler_t lookup_cb; // of a look-up: each object, with priv
};

// Information about a published object, for ubus_lookup.
struct ubus_object_data {
	uint32_t id;
	uint32_t type_id;
	const char *path;
	// A table of one blobmsg table per method ({argument: blobmsg type}),
	// shaped like a blob_buf's root, or NULL.
	struct blob_attr *signature;
};

#define UBUS_METHOD_FULL(_name, _handler, _policy, _n, _mask)                                                          \
	{                                                                                                              \
		.name = _name, .handler = _handler, .mask = _mask, .tags = 0, .policy = _policy, .n_policy = _n        \
	}
#define UBUS_METHOD(_name, _handler, _policy) UBUS_METHOD_FULL(_name, _handler, _policy, (int)ARRAY_SIZE(_policy), 0)
#define UBUS_METHOD_MASK(_name, _handler, _policy, _mask)                                                              \
	UBUS_METHOD_FULL(_name, _handler, _policy, (int)ARRAY_SIZE(_policy), _mask)
#define UBUS_METHOD_NOARG(_name, _handler) UBUS_METHOD_FULL(_name, _handler, NULL, 0, 0)

#define UBUS_OBJECT_TYPE(_name, _methods)                                                                              \
	{                                                                                                              \
		.name = _name, .id = 0, .methods = _methods, .n_methods = (int)ARRAY_SIZE(_methods)                    \
	}

// Connects to the daemon (path NULL: UBUS_DEFAULT_SOCKET) and waits for its
// greeting; NULL when that fails.
struct ubus_context *ubus_connect(const char *path);
// Lets the event loop dispatch incoming calls and asynchronous answers.
void ubus_add_uloop(struct ubus_context *ctx);
// Called from the loop when the daemon goes away (default: nothing; every
// waiting request then completes with UBUS_STATUS_CONNECTION_FAILED).
void ubus_set_connection_lost(struct ubus_context *ctx, ubus_connection_lost_handler_t cb);
// Closes the connection. Waiting requests complete with
// UBUS_STATUS_CONNECTION_FAILED; the daemon drops the objects.
void ubus_free(struct ubus_context *ctx);
// The id the daemon gave this connection.
uint32_t ubus_local_id(const struct ubus_context *ctx);
// The connection's socket descriptor (for poll loops of one's own).
int ubus_fd(const struct ubus_context *ctx);

int ubus_add_object(struct ubus_context *ctx, struct ubus_object *obj);
int ubus_remove_object(struct ubus_context *ctx, struct ubus_object *obj);

// Calls cb for each object whose name matches path (an exact name, a
// prefix followed by "*", or NULL for all).
int ubus_lookup(struct ubus_context *ctx, const char *path, ubus_lookup_handler_t cb, void *priv);
int ubus_lookup_id(struct ubus_context *ctx, const char *path, uint32_t *id);
// The same look-up left to the loop: sends it and registers req. Once
// req.priv and req.complete_cb are set and ubus_complete_request_async
// has been called, cb gets each object (with req.priv) from the loop and
// complete_cb the status: UBUS_STATUS_NOT_FOUND when no object matches
// a name or pattern. req.data_cb is the library's own.
int ubus_lookup_async(struct ubus_context *ctx, const char *path, ubus_lookup_handler_t cb,
                      struct ubus_request *req);

// Blocking call: data replies go to cb while it waits; returns the call's
// final status, UBUS_STATUS_TIMEOUT after timeout_ms (<= 0: no limit).
int ubus_invoke(struct ubus_context *ctx, uint32_t obj, const char *method, struct blob_attr *msg,
                ubus_data_handler_t cb, void *priv, int timeout_ms);
// Sends a call and registers req; returns once it is sent.
int ubus_invoke_async(struct ubus_context *ctx, uint32_t obj, const char *method, struct blob_attr *msg,
                      struct ubus_request *req);
// Leaves req to the event loop: its callbacks run from there, and it
// completes with UBUS_STATUS_TIMEOUT after timeout_ms (<= 0: no limit).
void ubus_complete_request_async(struct ubus_context *ctx, struct ubus_request *req, int timeout_ms);
// Waits for req like ubus_invoke does; returns its final status.
int ubus_complete_request(struct ubus_context *ctx, struct ubus_request *req, int timeout_ms);
// Forgets req without running its completion; later answers are ignored.
void ubus_abort_request(struct ubus_context *ctx, struct ubus_request *req);

// Sends a data reply (msg: a blobmsg table such as blob_buf.head).
int ubus_send_reply(struct ubus_context *ctx, struct ubus_request_data *req, struct blob_attr *msg);
// Copies req into new_req and marks req deferred.
void ubus_defer_request(struct ubus_context *ctx, struct ubus_request_data *req, struct ubus_request_data *new_req);
// Sends the final status of a deferred request.
int ubus_complete_deferred_request(struct ubus_context *ctx, struct ubus_request_data *req, int status);

const char *ubus_strerror(int status);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
