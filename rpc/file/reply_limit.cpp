// A data reply carries the reply table plus a few attributes of its own
// (object id, sequence, ...) in one frame of at most UBUS_MAX_MSGLEN bytes;
// the margin covers those.
#include "reply_limit.h"

#include <blob.h>
#include <message_buf.h>
#include <ubusmsg.h>

static constexpr size_t frame_margin = 256;

bool rpc_file_reply_fits(const message_buf &reply)
{
	return blob_raw_len(reply.head()) + frame_margin <= UBUS_MAX_MSGLEN;
}
