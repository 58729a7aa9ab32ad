// The daemon's message handling, without any I/O: the connection layer
// hands it complete frames and writes out what it queues on each client.
// Keeping the sockets out of here lets the unit tests and the fuzzer drive
// the real handling with nothing but byte strings.
//
// Invariants:
//  - every id (client, object, type) is unique while it is held;
//  - a call is pending from the INVOKE that the daemon forwards until the
//    server's STATUS for it, or until its server or its caller leaves; only
//    the server of a pending call may answer it, so no client can forge
//    answers to calls it was never asked;
//  - when a server leaves, each of its pending calls ends with "No response".
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "acl.h"
#include "blob.h"
#include "client.h"
#include "frame.h"
#include "message_buf.h"
#include "registry.h"

namespace ubusd
{

struct pending_call {
	uint32_t server;
	uint32_t object;
};

class core
{
      public:
	static constexpr size_t default_queue_limit = 4 * 1024 * 1024;

	explicit core(size_t queue_limit = default_queue_limit);
	core(const core &) = delete;
	core &operator=(const core &) = delete;

	acl_rules &acl()
	{
		return acl_;
	}

	// Admits a client and queues its HELLO.
	bus_client *add_client(const peer_identity &who);
	void remove_client(bus_client *c);
	bus_client *find_client(uint32_t id);

	void receive(bus_client *c, const ubus_wire::frame &f);

	// Clients with output queued since the last call.
	std::vector<uint32_t> take_dirty();

	const registry &objects() const
	{
		return reg_;
	}
	size_t pending_calls() const
	{
		return pending_.size();
	}

      private:
	void handle_ping(bus_client *c, const ubus_wire::header &hdr);
	void handle_lookup(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb);
	void handle_add_object(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb);
	void handle_remove_object(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb);
	void handle_invoke(bus_client *c, const ubus_wire::header &hdr, blob_attr **tb);
	void handle_answer(bus_client *c, const ubus_wire::frame &f, blob_attr **tb);

	int add_object(bus_client *c, blob_attr **tb, bus_object *&out);
	void drop_object(bus_client *c, bus_object *obj);
	void end_calls_of(uint32_t client_id);

	void queue(bus_client *c, uint8_t type, uint16_t seq, uint32_t peer, const blob_attr *msg);
	void send_status(bus_client *c, uint16_t seq, int status, uint32_t object = 0);
	void send_object_data(bus_client *c, uint16_t seq, const bus_object *obj, bool signature);

	static uint64_t call_key(uint32_t caller, uint16_t seq)
	{
		return ((uint64_t)caller << 16) | seq;
	}

	size_t queue_limit_;
	acl_rules acl_;
	registry reg_;
	std::unordered_map<uint32_t, std::unique_ptr<bus_client>> clients_;
	std::unordered_map<uint64_t, pending_call> pending_;
	std::vector<uint32_t> dirty_;
	// Each message the daemon writes itself is built here.
	message_buf buf_{0};
};

} // namespace ubusd
