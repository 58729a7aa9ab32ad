// The connection record behind the opaque struct ubus_context, and the
// library's internal entry points shared by its files.
#pragma once

#include <deque>
#include <string>

#include "frame.h"
#include "libubus.h"
#include "loop_watch.h"
#include "message_buf.h"
#include "unique_fd.h"

// The record is opaque to the library's users, so its loop watches live
// inside it and call it back directly.
struct ubus_context {
	ubus_context()
	{
		INIT_LIST_HEAD(&objects);
		INIT_LIST_HEAD(&requests);
	}
	ubus_context(const ubus_context &) = delete;
	ubus_context &operator=(const ubus_context &) = delete;

	void on_socket(unsigned int events);
	void on_backlog();

	unique_fd sock;
	fd_watch<ubus_context> sock_watch{this, &ubus_context::on_socket};
	bool writing = false; // write events are watched
	uint32_t local_id = 0;
	uint16_t last_seq = 0;
	bool connected = false;
	bool uses_loop = false; // ubus_add_uloop was called
	bool lost_notified = false;
	int corked = 0; // > 0 while a batch of frames is dispatched

	ubus_wire::frame_reader reader;
	std::string out;
	size_t out_sent = 0;

	list_head objects;
	list_head requests;

	// Frames that arrived during a blocking wait and belong to the loop:
	// incoming calls and answers to asynchronous requests.
	std::deque<std::string> backlog;
	timer_watch<ubus_context> backlog_timer{this, &ubus_context::on_backlog};

	// Each message the library builds is built here.
	message_buf buf{0};
	ubus_connection_lost_handler_t lost_cb = nullptr;
};

namespace ubus_lib
{

constexpr int daemon_timeout_ms = 30000;

// Queues a frame and writes it out unless a batch is being dispatched.
int send_frame(ubus_context *ctx, uint8_t type, uint16_t seq, uint32_t peer, const blob_attr *msg);
// Reads once and dispatches every whole frame (the loop's read event).
void read_and_dispatch(ubus_context *ctx);
// Writes what is queued without blocking; false when the connection broke.
bool flush(ubus_context *ctx);
// Fails every waiting request and closes the descriptor. The connection-
// lost handler runs later from the loop, never inside a library call,
// since it may well free the context.
void connection_failed(ubus_context *ctx);
// Blocking wait for req: reads, dispatches its answers (and those of other
// blocking requests), and keeps everything else for the loop.
int wait_for(ubus_context *ctx, ubus_request *req, int timeout_ms);
ubus_request *find_request(ubus_context *ctx, uint16_t seq);

// One frame, copied out of the reader so that its handler may block on the
// connection again without the bytes moving underneath it.
void dispatch(ubus_context *ctx, const ubus_wire::header &hdr, blob_attr *msg);
void dispatch_backlog(ubus_context *ctx);

// Requests.
uint16_t next_seq(ubus_context *ctx);
void handle_answer(ubus_context *ctx, const ubus_wire::header &hdr, blob_attr *msg, blob_attr **tb);
void finish_request(ubus_request *req, int status);
// Registers req and sends msg to peer; raw data callbacks get the whole
// message, async leaves the answer to the loop. A failed send finishes req
// without its callback and returns the status.
int send_request(ubus_context *ctx, ubus_request *req, uint8_t type, uint32_t peer, const blob_attr *msg, bool raw,
                 bool async);
// Sends msg to the daemon and waits for its answer; raw data callbacks get
// the whole message.
int daemon_request(ubus_context *ctx, uint8_t type, const blob_attr *msg, ubus_data_handler_t cb, void *priv);

// Gives the DATA attribute the shape of a blob_buf's root table, so that
// handlers and callbacks can treat it like any table they built themselves.
inline void as_table(blob_attr *data)
{
	uint32_t word = blob_be32_load(&data->id_len);
	word = (word & ~BLOB_ATTR_ID_MASK) | ((uint32_t)BLOBMSG_TYPE_TABLE << BLOB_ATTR_ID_SHIFT);
	blob_be32_store(&data->id_len, word);
}

// Incoming calls.
void handle_invoke(ubus_context *ctx, const ubus_wire::header &hdr, blob_attr **tb);

} // namespace ubus_lib
