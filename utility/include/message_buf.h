// The owner of a blob_buf: initialised when made, its storage freed when
// the holder goes, so no path out of a handler can leak it or free it twice.
//
//   message_buf reply;
//   if (reply.status() < 0) return UBUS_STATUS_UNKNOWN_ERROR;
//   blobmsg_add_string(reply.get(), "name", value);
//   ubus_send_reply(ctx, req, reply.head());
//
// The constructor cannot fail loudly (no exceptions cross the library), so
// the initialisation's result is kept in status(): 0, or -ENOMEM when no
// storage could be had, and then the buffer has no root and must not be
// added to or sent.
#pragma once

#include "blobmsg.h"

class message_buf
{
      public:
	// id: the root attribute's id; a blobmsg table by default.
	explicit message_buf(int id = BLOBMSG_TYPE_TABLE) : status_(blob_buf_init(&buf_, id)) {}
	~message_buf()
	{
		blob_buf_free(&buf_);
	}
	message_buf(const message_buf &) = delete;
	message_buf &operator=(const message_buf &) = delete;

	// Empties the buffer for a new message, keeping its storage; 0 or -ENOMEM.
	int reset(int id = BLOBMSG_TYPE_TABLE)
	{
		return status_ = blob_buf_init(&buf_, id);
	}
	int status() const
	{
		return status_;
	}
	blob_buf *get()
	{
		return &buf_;
	}
	blob_buf *operator->()
	{
		return &buf_;
	}
	// The root attribute, as handed to the bus.
	blob_attr *head() const
	{
		return buf_.head;
	}

      private:
	blob_buf buf_{};
	int status_;
};
