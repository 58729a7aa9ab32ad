// Arbitrary frames into the client library's dispatch, as a hostile peer
// could send them through the daemon (which forwards call arguments and
// replies without looking inside): incoming calls for a published object
// whose handler parses its arguments and prints them as JSON, and answers
// to waiting requests whose callbacks do the same.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "blobmsg_json.h"
#include "context.h"

namespace
{

const blobmsg_policy policy[] = {
        {"text", BLOBMSG_TYPE_STRING}, {"number", BLOBMSG_TYPE_INT32}, {"list", BLOBMSG_TYPE_ARRAY},
        {"table", BLOBMSG_TYPE_TABLE}, {"any", BLOBMSG_TYPE_UNSPEC},   {"int", BLOBMSG_CAST_INT64},
};

void touch(blob_attr *msg)
{
	blob_attr *tb[ARRAY_SIZE(policy)];
	blobmsg_parse(policy, (int)ARRAY_SIZE(policy), tb, blob_data(msg), (unsigned int)blob_len(msg));
	if (tb[0])
		(void)strlen(blobmsg_get_string(tb[0]));
	if (tb[5])
		(void)blobmsg_cast_s64(tb[5]);
	free(blobmsg_format_json(msg, true));
}

ubus_request_data deferred;
bool have_deferred;

int handler(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	touch(msg);
	if (!have_deferred && blob_len(msg) % 2) {
		ubus_defer_request(ctx, req, &deferred);
		have_deferred = true;
		return 0;
	}
	ubus_send_reply(ctx, req, msg);
	return 0;
}

void on_data(ubus_request *, int, blob_attr *msg)
{
	touch(msg);
}

const ubus_method methods[] = {UBUS_METHOD("m", handler, policy), UBUS_METHOD_NOARG("n", handler)};
ubus_object_type type = UBUS_OBJECT_TYPE("fuzz", methods);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// A context whose socket swallows everything: nothing here reads.
	auto *ctx = new ubus_context;
	ctx->sock.reset(open("/dev/null", O_WRONLY | O_CLOEXEC));
	ctx->connected = true;

	ubus_object obj = {{}, "fuzz", 7, nullptr, &type, nullptr, false, methods, 2};
	list_add_tail(&obj.list, &ctx->objects);
	ubus_request reqs[2] = {};
	for (auto &r : reqs) {
		ubus_invoke_async(ctx, 9, "m", nullptr, &r);
		r.data_cb = on_data;
	}
	have_deferred = false;

	ubus_wire::frame_reader reader;
	size_t room;
	uint8_t *at = reader.space(room);
	while (size > 0) {
		at = reader.space(room);
		size_t n = size < room ? size : room;
		memcpy(at, data, n);
		reader.commit(n);
		data += n;
		size -= n;
		ubus_wire::frame f;
		auto r = reader.next(f);
		for (; r == ubus_wire::frame_reader::result::frame; r = reader.next(f)) {
			std::string copy(reinterpret_cast<char *>(f.msg), blob_raw_len(f.msg));
			ubus_lib::dispatch(ctx, f.hdr, reinterpret_cast<blob_attr *>(copy.data()));
			ctx->out.clear();
			ctx->out_sent = 0;
		}
		if (r == ubus_wire::frame_reader::result::bad)
			break;
	}
	if (have_deferred)
		ubus_complete_deferred_request(ctx, &deferred, 0);
	ubus_free(ctx);
	return 0;
}
