// Times `session` `access` calls through the bus for a session holding 5
// and one holding 500 entries, and prints calls per second and the ratio.
#include "entries.h"

#include <blobmsg.h>
#include <cstring>
#include <libubus.h>
#include <string>

#include "message_buf.h"
#include "stopwatch.h"
#include "verdict.h"

namespace
{

// Sets up two sessions that differ in how many entries they were granted, sends each the same
// sequence of 5000 access calls and compares the rates. make_session creates a session, receives
// its id through take_session and grants the entries; calls_per_second then cycles through the
// shared checks. The larger set begins with the same five entries as the smaller one.
constexpr int calls = 5000;

void take_session(ubus_request *req, int, blob_attr *msg)
{
	blob_attr *cur;
	size_t rem;
	__blobmsg_for_each_attr(cur, blob_data(msg), blob_len(msg), rem)
	{
		// req->priv is the pointer handed to ubus_invoke after the callback, here make_session's
		// sid. The assignment copies the text, so it outlives the reply.
		if (!strcmp(blobmsg_name(cur), "ubus_rpc_session"))
			*static_cast<std::string *>(req->priv) = blobmsg_get_string(cur);
	}
}

void ignore_reply(ubus_request *, int, blob_attr *) {}

bool make_session(ubus_context *ctx, uint32_t id, int entries, std::string &sid)
{
	message_buf m;
	if (m.status() < 0)
		return false;
	blob_buf *b = m.get();
	blobmsg_add_u32(b, "timeout", 600);
	int rc = ubus_invoke(ctx, id, "create", m.head(), take_session, &sid, 5000);
	// One buffer serves both requests, so the fields of create must be cleared before those of
	// grant are added.
	if (rc != 0 || sid.empty() || m.reset() < 0)
		return false;
	blobmsg_add_string(b, "ubus_rpc_session", sid.c_str());
	blobmsg_add_string(b, "scope", "file");
	void *objects = blobmsg_open_array(b, "objects");
	for (auto &[object, function] : bench_entries(entries)) {
		void *pair = blobmsg_open_array(b, nullptr);
		blobmsg_add_string(b, nullptr, object.c_str());
		blobmsg_add_string(b, nullptr, function.c_str());
		blobmsg_close_array(b, pair);
	}
	blobmsg_close_array(b, objects);
	rc = ubus_invoke(ctx, id, "grant", m.head(), ignore_reply, nullptr, 5000);
	return rc == 0;
}

double calls_per_second(ubus_context *ctx, uint32_t id, const std::string &sid)
{
	auto &checks = bench_checks();
	message_buf m;
	blob_buf *b = m.get();
	double start = bench::now_seconds();
	for (int i = 0; i < calls; i++) {
		// With six checks, 5000 calls make 833 full cycles and two more, the same for both
		// sessions.
		const bench_check &c = checks[i % checks.size()];
		// A rate of 0 makes the final ratio n/a.
		if (m.reset() < 0)
			return 0;
		blobmsg_add_string(b, "ubus_rpc_session", sid.c_str());
		blobmsg_add_string(b, "scope", "file");
		blobmsg_add_string(b, "object", c.object);
		blobmsg_add_string(b, "function", c.function);
		ubus_invoke(ctx, id, "access", m.head(), ignore_reply, nullptr, 5000);
	}
	return calls / bench::seconds_since(start);
}

} // namespace

int main()
{
	ubus_context *ctx = ubus_connect(nullptr);
	uint32_t id;
	if (!ctx || ubus_lookup_id(ctx, "session", &id) != 0) {
		fprintf(stderr, "rpcd bench: no session object on the bus\n");
		return 1;
	}
	std::string few, many;
	if (!make_session(ctx, id, 5, few) || !make_session(ctx, id, 500, many)) {
		fprintf(stderr, "rpcd bench: sessions could not be set up\n");
		return 1;
	}
	calls_per_second(ctx, id, few); // warm-up
	double rate_few = calls_per_second(ctx, id, few);
	double rate_many = calls_per_second(ctx, id, many);
	printf("over the bus: %.0f session access calls/s with 5 entries, %.0f with 500\n", rate_few, rate_many);
	// Time per call is the inverse of the rate, hence the swapped order: 10000 calls/s with 5
	// entries and 8000 with 500 give 1.25.
	bench::print_reported("session access over the bus, time with 500 entries / with 5",
	                      bench::ratio(rate_few, rate_many));
	ubus_free(ctx);
	return 0;
}
