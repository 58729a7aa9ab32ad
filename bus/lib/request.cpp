// Outgoing requests: to the daemon (lookups, publishing) and calls of
// other clients' methods, blocking or left to the loop.
#include "context.h"

namespace ubus_lib
{

namespace
{

// The timer is a field of the public C record ubus_request, so the way
// back to the request is container_of, as for any C record on the loop.
void on_request_timeout(uloop_timeout *t)
{
	ubus_request *req = container_of(t, ubus_request, timeout);
	finish_request(req, UBUS_STATUS_TIMEOUT);
}

// The DATA attribute of a call: the argument table's members, or none.
int build_invoke(ubus_context *ctx, uint32_t obj, const char *method, const blob_attr *msg)
{
	if (!method)
		return UBUS_STATUS_INVALID_ARGUMENT;
	ctx->buf.reset(0);
	blob_put_int32(ctx->buf.get(), UBUS_ATTR_OBJID, (int32_t)obj);
	blob_put_string(ctx->buf.get(), UBUS_ATTR_METHOD, method);
	if (msg) {
		if (!blob_put(ctx->buf.get(), UBUS_ATTR_DATA, blob_data(msg), (unsigned int)blob_len(msg)))
			return UBUS_STATUS_UNKNOWN_ERROR;
	} else {
		blob_nest_end(ctx->buf.get(), blob_nest_start(ctx->buf.get(), UBUS_ATTR_DATA));
	}
	if (blob_len(ctx->buf.head()) > UBUS_MAX_MSGLEN)
		return UBUS_STATUS_INVALID_ARGUMENT;
	return UBUS_STATUS_OK;
}

} // namespace

// The list holds open requests only, as finish_request unlinks them, so an answer to a finished
// one finds nothing.
ubus_request *find_request(ubus_context *ctx, uint16_t seq)
{
	ubus_request *req;
	list_for_each_entry(req, &ctx->requests, list)
	{
		if (req->seq == seq)
			return req;
	}
	return nullptr;
}

// Skips numbers still held by an open request, so that an answer matches just one. With last_seq
// at 7 and request 8 still open, the result is 9.
uint16_t next_seq(ubus_context *ctx)
{
	do
		ctx->last_seq++;
	while (find_request(ctx, ctx->last_seq));
	return ctx->last_seq;
}

static void start_request(ubus_context *ctx, ubus_request *req, uint16_t seq, uint32_t peer, bool raw)
{
	req->ctx = ctx;
	req->seq = seq;
	req->peer = peer;
	req->status = UBUS_STATUS_UNKNOWN_ERROR;
	req->completed = false;
	req->async = false;
	req->raw = raw;
	req->bad_reply = false;
	req->timeout = {};
	req->timeout.cb = on_request_timeout;
	list_add_tail(&req->list, &ctx->requests);
}

// Must run once per started request, as it unlinks it. List and timer are dealt with before the
// callback, so nothing refers to req any more if the callback frees it. Blocking requests have
// async unset and learn the outcome from completed and status.
void finish_request(ubus_request *req, int status)
{
	list_del(&req->list);
	if (req->timeout.pending)
		uloop_timeout_cancel(&req->timeout);
	req->status = status;
	req->completed = true;
	if (req->async && req->complete_cb)
		req->complete_cb(req, status); // last: it may free req
}

void handle_answer(ubus_context *ctx, const ubus_wire::header &hdr, blob_attr *msg, blob_attr **tb)
{
	ubus_request *req = find_request(ctx, hdr.seq);
	if (!req)
		return; // timed out or aborted
	if (hdr.type == UBUS_MSG_DATA) {
		// Raw requests, those to the daemon, get the whole message because their callbacks parse
		// the top-level attributes themselves. Calls of methods get just the DATA table.
		blob_attr *data = req->raw ? msg : tb[UBUS_ATTR_DATA];
		if (!req->raw && (!data || !blobmsg_check_container(data, true))) {
			// A malformed reply doesn't end the request; the status message still has to arrive.
			// The flag then turns an OK into UNKNOWN_ERROR, while a failure status is kept as it
			// is.
			req->bad_reply = true;
			return;
		}
		if (!req->raw)
			ubus_lib::as_table(data);
		if (req->data_cb)
			req->data_cb(req, UBUS_MSG_DATA, data);
		return;
	}
	int status = tb[UBUS_ATTR_STATUS] ? blob_get_int32(tb[UBUS_ATTR_STATUS]) : UBUS_STATUS_UNKNOWN_ERROR;
	if (status == UBUS_STATUS_OK && req->bad_reply)
		status = UBUS_STATUS_UNKNOWN_ERROR;
	finish_request(req, status);
}

int send_request(ubus_context *ctx, ubus_request *req, uint8_t type, uint32_t peer, const blob_attr *msg, bool raw,
                 bool async)
{
	uint16_t seq = next_seq(ctx);
	start_request(ctx, req, seq, peer, raw);
	req->async = async;
	if (int rc = send_frame(ctx, type, seq, peer, msg); rc != UBUS_STATUS_OK) {
		req->async = false; // a failed send reports through the result, not the callback
		finish_request(req, rc);
		return rc;
	}
	return UBUS_STATUS_OK;
}

int daemon_request(ubus_context *ctx, uint8_t type, const blob_attr *msg, ubus_data_handler_t cb, void *priv)
{
	ubus_request req{};
	req.data_cb = cb;
	req.priv = priv;
	if (int rc = send_request(ctx, &req, type, UBUS_DAEMON_ID, msg, true, false); rc != UBUS_STATUS_OK)
		return rc;
	return wait_for(ctx, &req, daemon_timeout_ms);
}

} // namespace ubus_lib

using namespace ubus_lib;

int ubus_invoke_async(ubus_context *ctx, uint32_t obj, const char *method, blob_attr *msg, ubus_request *req)
{
	if (int rc = build_invoke(ctx, obj, method, msg); rc != UBUS_STATUS_OK)
		return rc;
	return send_request(ctx, req, UBUS_MSG_INVOKE, obj, ctx->buf.head(), false, true);
}

void ubus_complete_request_async(ubus_context *, ubus_request *req, int timeout_ms)
{
	if (req->completed)
		return;
	req->async = true;
	// A timeout of zero or less sets no timer, so the request stays open until it is answered or
	// aborted.
	if (timeout_ms > 0)
		uloop_timeout_set(&req->timeout, timeout_ms);
}

// Turns a request left to the loop back into a blocking one. The timer is stopped and async
// cleared first, so the outcome is returned here and complete_cb does not run.
int ubus_complete_request(ubus_context *ctx, ubus_request *req, int timeout_ms)
{
	if (req->completed)
		return req->status;
	if (req->timeout.pending)
		uloop_timeout_cancel(&req->timeout);
	req->async = false;
	// Answers that came in while it was left to the loop are handled first.
	for (auto it = ctx->backlog.begin(); it != ctx->backlog.end() && !req->completed;) {
		// A backlog entry is a whole frame: the type in byte 1, the sequence number in bytes 2 and
		// 3, the peer in bytes 4 to 7, and the message after the header.
		const auto *p = reinterpret_cast<const uint8_t *>(it->data());
		uint8_t type = p[1];
		if ((type == UBUS_MSG_STATUS || type == UBUS_MSG_DATA) && blob_be16_load(p + 2) == req->seq) {
			// Moved out before the erase, so the bytes outlive their entry while dispatch reads
			// them. The scan then restarts at the beginning, because callbacks run by dispatch may
			// change the backlog and invalidate the iterator.
			std::string raw = std::move(*it);
			it = ctx->backlog.erase(it);
			ubus_wire::header hdr{type, req->seq, blob_be32_load(p + 4)};
			dispatch(ctx, hdr, reinterpret_cast<blob_attr *>(raw.data() + UBUS_MSG_HDR_LEN));
			it = ctx->backlog.begin();
		} else {
			++it;
		}
	}
	return wait_for(ctx, req, timeout_ms);
}

void ubus_abort_request(ubus_context *, ubus_request *req)
{
	if (req->completed)
		return;
	// Clearing async keeps complete_cb from running for a request its owner gave up.
	req->async = false;
	finish_request(req, UBUS_STATUS_NO_RESPONSE);
}

int ubus_invoke(ubus_context *ctx, uint32_t obj, const char *method, blob_attr *msg, ubus_data_handler_t cb, void *priv,
                int timeout_ms)
{
	ubus_request req{};
	if (int rc = build_invoke(ctx, obj, method, msg); rc != UBUS_STATUS_OK)
		return rc;
	req.data_cb = cb;
	req.priv = priv;
	if (int rc = send_request(ctx, &req, UBUS_MSG_INVOKE, obj, ctx->buf.head(), false, false);
	    rc != UBUS_STATUS_OK)
		return rc;
	return wait_for(ctx, &req, timeout_ms);
}
