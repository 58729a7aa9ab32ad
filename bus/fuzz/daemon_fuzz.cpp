// Arbitrary bytes from three clients into the daemon's message handling.
//
// The input is a run of segments: a selector byte, a 16-bit length and that
// many bytes. Selectors 0 to 2 append the bytes to that client's stream
// (frames are reassembled and handled as the daemon does; a malformed
// frame drops the client); selector 3 drops and re-admits a client. One
// client is root and publishes an object, one is an ordinary user, so the
// routing and access paths are all within reach.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "blobmsg.h"
#include "core.h"
#include "message_buf.h"

namespace
{

struct fuzz_client {
	ubusd::bus_client *client = nullptr;
	ubus_wire::frame_reader reader;
};

ubusd::peer_identity identity(int i)
{
	ubusd::peer_identity who;
	who.uid = i == 1 ? 65534 : 0;
	who.gid = who.uid;
	who.user = i == 1 ? "nobody" : "root";
	who.group = i == 1 ? "nogroup" : "root";
	return who;
}

void publish(ubusd::core &core, ubusd::bus_client *c)
{
	message_buf b(0);
	blob_put_string(b.get(), UBUS_ATTR_OBJPATH, "fuzz");
	void *sig = blob_nest_start(b.get(), UBUS_ATTR_SIGNATURE);
	void *m = blobmsg_open_table(b.get(), "echo");
	blobmsg_add_u32(b.get(), "text", BLOBMSG_TYPE_STRING);
	blobmsg_close_table(b.get(), m);
	blob_nest_end(b.get(), sig);
	std::string bytes;
	ubus_wire::append_frame(bytes, {UBUS_MSG_ADD_OBJECT, 1, 0}, b.head());
	ubus_wire::frame_reader r;
	size_t room;
	memcpy(r.space(room), bytes.data(), bytes.size());
	r.commit(bytes.size());
	ubus_wire::frame f;
	if (r.next(f) == ubus_wire::frame_reader::result::frame)
		core.receive(c, f);
}

void feed(ubusd::core &core, fuzz_client &fc, const uint8_t *data, size_t len)
{
	while (len > 0 && fc.client) {
		size_t room;
		uint8_t *at = fc.reader.space(room);
		size_t n = len < room ? len : room;
		memcpy(at, data, n);
		fc.reader.commit(n);
		data += n;
		len -= n;
		ubus_wire::frame f;
		for (;;) {
			auto r = fc.reader.next(f);
			if (r == ubus_wire::frame_reader::result::need_more)
				break;
			if (r == ubus_wire::frame_reader::result::bad || fc.client->overflowed) {
				core.remove_client(fc.client);
				fc.client = nullptr;
				return;
			}
			core.receive(fc.client, f);
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	ubusd::core core(64 * 1024);
	core.acl().add_json(R"({"user": "nobody", "publish": ["n*"], "access": {"fuzz": {"methods": ["echo"]}}})");
	fuzz_client clients[3];
	for (int i = 0; i < 3; i++)
		clients[i].client = core.add_client(identity(i));
	publish(core, clients[0].client);

	while (size >= 3) {
		uint8_t selector = data[0] & 3;
		size_t len = blob_be16_load(data + 1);
		data += 3;
		size -= 3;
		if (len > size)
			len = size;
		if (selector == 3) {
			fuzz_client &fc = clients[len % 3];
			if (fc.client)
				core.remove_client(fc.client);
			fc.client = core.add_client(identity((int)(len % 3)));
			fc.reader = ubus_wire::frame_reader();
		} else {
			feed(core, clients[selector], data, len);
		}
		data += len;
		size -= len;
		for (auto &fc : clients) {
			if (fc.client) {
				fc.client->out.clear();
				fc.client->sent = 0;
			}
		}
		core.take_dirty();
	}
	for (auto &fc : clients)
		if (fc.client)
			core.remove_client(fc.client);
	return 0;
}
