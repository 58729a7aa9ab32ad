// The bus's wire format, shared by the daemon and the client library.
//
// A frame is an 8-byte header followed by one blob container (id 0) whose
// payload is a run of plain blob attributes keyed by the UBUS_ATTR_* ids.
// Everything is big-endian. The container's payload is at most
// UBUS_MAX_MSGLEN bytes; a peer that sends more loses its connection, since
// a stream cannot be resynchronised after a frame it refused to read.
//
// Conversation, with the header's peer field as noted:
//   daemon -> client  HELLO              peer = the client's own id
//   client -> daemon  PING               -> STATUS
//   client -> daemon  LOOKUP [OBJPATH]   -> DATA per object, then STATUS
//   client -> daemon  ADD_OBJECT         -> DATA {OBJID, OBJTYPE}, then STATUS
//   client -> daemon  REMOVE_OBJECT      -> DATA {OBJID, OBJTYPE}, then STATUS
//   caller -> daemon  INVOKE             peer ignored; the daemon answers a
//                                        refusal itself with STATUS, else
//   daemon -> server  INVOKE             peer = caller, with USER and GROUP
//   server -> daemon  DATA* then STATUS  peer = caller, same sequence number
//   daemon -> caller  DATA* then STATUS  peer = server
// Every answer carries the sequence number of the request it answers.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UBUS_MSG_VERSION 0
#define UBUS_MSG_HDR_LEN 8
#define UBUS_MAX_MSGLEN (1024 * 1024)
#define UBUS_DEFAULT_SOCKET "/var/run/ubus/ubus.sock"

// The daemon's own id: answers it gives itself carry it as peer.
#define UBUS_DAEMON_ID 0

struct ubus_msghdr {
	uint8_t version;
	uint8_t type;
	uint16_t seq;  // big-endian on the wire
	uint32_t peer; // big-endian on the wire
};

enum ubus_msg_type {
	UBUS_MSG_HELLO = 0,
	UBUS_MSG_STATUS = 1,
	UBUS_MSG_DATA = 2,
	UBUS_MSG_PING = 3,
	UBUS_MSG_LOOKUP = 4,
	UBUS_MSG_INVOKE = 5,
	UBUS_MSG_ADD_OBJECT = 6,
	UBUS_MSG_REMOVE_OBJECT = 7,
	// 8 to 11 are reserved for subscriptions, notifications and monitoring.
	UBUS_MSG_SUBSCRIBE = 8,
	UBUS_MSG_UNSUBSCRIBE = 9,
	UBUS_MSG_NOTIFY = 10,
	UBUS_MSG_MONITOR = 11,
	__UBUS_MSG_LAST
};

enum ubus_msg_attr {
	UBUS_ATTR_UNSPEC = 0,
	UBUS_ATTR_STATUS = 1,    // int32
	UBUS_ATTR_OBJPATH = 2,   // string
	UBUS_ATTR_OBJID = 3,     // int32
	UBUS_ATTR_METHOD = 4,    // string
	UBUS_ATTR_OBJTYPE = 5,   // int32
	UBUS_ATTR_SIGNATURE = 6, // nested: one blobmsg table per method
	UBUS_ATTR_DATA = 7,      // nested: a blobmsg table
	UBUS_ATTR_TARGET = 8,    // int32
	UBUS_ATTR_ACTIVE = 9,    // int8
	UBUS_ATTR_NO_REPLY = 10, // int8
	UBUS_ATTR_SUBSCRIBERS = 11,
	UBUS_ATTR_USER = 12,  // string: the caller's user name
	UBUS_ATTR_GROUP = 13, // string: the caller's group name
	__UBUS_ATTR_LAST
};

enum ubus_msg_status {
	UBUS_STATUS_OK = 0,
	UBUS_STATUS_INVALID_COMMAND = 1,
	UBUS_STATUS_INVALID_ARGUMENT = 2,
	UBUS_STATUS_METHOD_NOT_FOUND = 3,
	UBUS_STATUS_NOT_FOUND = 4,
	UBUS_STATUS_NO_DATA = 5,
	UBUS_STATUS_PERMISSION_DENIED = 6,
	UBUS_STATUS_TIMEOUT = 7,
	UBUS_STATUS_NOT_SUPPORTED = 8,
	UBUS_STATUS_UNKNOWN_ERROR = 9,
	UBUS_STATUS_CONNECTION_FAILED = 10,
	__UBUS_STATUS_LAST
};

// The text of the "No response" status is about the call, not about data.
#define UBUS_STATUS_NO_RESPONSE UBUS_STATUS_NO_DATA

#ifdef __cplusplus
}
#endif
