// What one client may make the daemon hold, and what happens past it. The
// socket is open to every local user, so each bound is what any of them
// can take from the others; past a bound the client is dropped (its socket
// closed, its objects and calls gone) and everyone else carries on.
#pragma once

#include <stddef.h>

#include "blob.h"
#include "ubusmsg.h"

namespace ubusd
{

// Bytes held for one client's frame still arriving: one whole frame of the
// largest size. A header announcing more is malformed and ends the
// connection at once; reading never runs further ahead than this.
constexpr size_t client_intake_limit = UBUS_MSG_HDR_LEN + sizeof(blob_attr) + UBUS_MAX_MSGLEN;

// Bytes held for frames still arriving, all clients together. A client
// whose bytes take the sum past it is dropped. Frames that arrive whole in
// one read are handled at once and never count, so small calls go on
// while large frames are being refused.
constexpr size_t total_intake_limit = 8 * 1024 * 1024;

// A frame whose first byte has arrived must be complete within this time;
// a client that stalls in the middle of one is dropped.
constexpr int frame_deadline_ms = 5000;

// Clients connected at once (option -c). A connection beyond it is closed
// as soon as it is accepted, before its greeting; connected clients are
// not disturbed. A small router runs a few dozen clients.
constexpr unsigned int default_client_limit = 256;

// Bytes queued for one client that does not read them: the core's
// default_queue_limit (4 MiB).

static_assert(client_intake_limit <= total_intake_limit, "one largest frame must fit in the total");

} // namespace ubusd
