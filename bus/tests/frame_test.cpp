// Reassembly of frames from a byte stream and the refusal of frames that
// leave no trustworthy boundary behind them.
#include <gtest/gtest.h>

#include <string>

#include "frame.h"
#include "message_buf.h"

namespace
{

std::string ping_frame(uint16_t seq)
{
	message_buf b(0);
	blob_put_string(b.get(), UBUS_ATTR_OBJPATH, "some.object");
	std::string out;
	ubus_wire::append_frame(out, {UBUS_MSG_PING, seq, 7}, b.head());
	return out;
}

// Commits exactly the bytes it copied. They must all fit in one offer of space(); when they do
// not, ASSERT_GE leaves only this helper and the calling test goes on.
void feed(ubus_wire::frame_reader &r, const std::string &bytes)
{
	size_t room;
	uint8_t *at = r.space(room);
	ASSERT_GE(room, bytes.size());
	memcpy(at, bytes.data(), bytes.size());
	r.commit(bytes.size());
}

TEST(frame_reader, reassembles_frames_split_anywhere)
{
	std::string stream = ping_frame(1) + ping_frame(2) + ping_frame(3);
	ubus_wire::frame_reader r;
	std::vector<uint16_t> seen;
	for (char c : stream) {
		// One byte at a time puts a split at each position, inside the header as well as the
		// payload, so next() has to hold back until a frame's last byte is in.
		feed(r, std::string(1, c));
		ubus_wire::frame f;
		while (r.next(f) == ubus_wire::frame_reader::result::frame) {
			EXPECT_EQ(UBUS_MSG_PING, f.hdr.type);
			EXPECT_EQ(7u, f.hdr.peer);
			blob_attr *tb[__UBUS_ATTR_LAST];
			ASSERT_TRUE(ubus_wire::parse_attrs(f.msg, tb));
			EXPECT_STREQ("some.object", blob_get_string(tb[UBUS_ATTR_OBJPATH]));
			seen.push_back(f.hdr.seq);
		}
	}
	EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), seen);
	EXPECT_TRUE(r.empty());
}

TEST(frame_reader, refuses_broken_headers)
{
	struct bad_case {
		const char *what;
		uint8_t version;
		uint32_t container_word;
	};
	// The container word counts its own 4 bytes, so 4 stands for an empty container. 3u << 24 sets
	// an id in the top byte, and UBUS_MAX_MSGLEN + 8 means a payload of UBUS_MAX_MSGLEN + 4, the
	// next multiple of 4 above the limit.
	const bad_case cases[] = {
	        {"wrong version", 1, 4},
	        {"container shorter than its header", 0, 2},
	        {"length not a multiple of 4", 0, 6},
	        {"container with an id", 0, (3u << 24) | 4},
	        {"payload above 1 MiB", 0, UBUS_MAX_MSGLEN + 8},
	};
	for (const auto &c : cases) {
		uint8_t raw[12] = {c.version, UBUS_MSG_PING, 0, 1, 0, 0, 0, 0};
		blob_be32_store(raw + 8, c.container_word);
		ubus_wire::frame_reader r;
		feed(r, std::string(reinterpret_cast<char *>(raw), sizeof(raw)));
		ubus_wire::frame f;
		EXPECT_EQ(ubus_wire::frame_reader::result::bad, r.next(f)) << c.what;
	}
}

TEST(frame_reader, takes_a_frame_of_exactly_1_mib)
{
	std::string frame(UBUS_MSG_HDR_LEN + 4 + UBUS_MAX_MSGLEN, '\0');
	blob_be32_store(&frame[8], UBUS_MAX_MSGLEN + 4);
	// This header lies inside the payload and its length counts itself, so UBUS_MAX_MSGLEN fills
	// the container exactly.
	blob_be32_store(&frame[12], (UBUS_ATTR_DATA << 24) | UBUS_MAX_MSGLEN);
	ubus_wire::frame_reader r;
	size_t done = 0;
	ubus_wire::frame f;
	while (done < frame.size()) {
		size_t room;
		uint8_t *at = r.space(room);
		// The reader may offer less room than the whole frame needs, so the frame goes in by
		// portions.
		size_t n = std::min(room, frame.size() - done);
		memcpy(at, frame.data() + done, n);
		r.commit(n);
		done += n;
	}
	ASSERT_EQ(ubus_wire::frame_reader::result::frame, r.next(f));
	EXPECT_EQ((size_t)UBUS_MAX_MSGLEN + 4, blob_raw_len(f.msg));
}

TEST(parse_attrs, refuses_attributes_of_the_wrong_shape)
{
	struct shape_case {
		const char *what;
		int id;
		std::string payload;
		bool ok;
	};
	const shape_case cases[] = {
	        {"int32 of 4 bytes", UBUS_ATTR_OBJID, std::string(4, '\1'), true},
	        {"int32 of 2 bytes", UBUS_ATTR_OBJID, std::string(2, '\1'), false},
	        {"string with NUL", UBUS_ATTR_METHOD, std::string("echo\0", 5), true},
	        {"string with its NUL inside, not at its end", UBUS_ATTR_METHOD, std::string("ec\0ho", 5), false},
	        {"string without NUL", UBUS_ATTR_METHOD, "echo", false},
	        {"empty string", UBUS_ATTR_OBJPATH, "", false},
	        {"unknown id is ignored", 40, "xyz", true},
	};
	for (const auto &c : cases) {
		message_buf b(0);
		blob_put(b.get(), c.id, c.payload.data(), (unsigned int)c.payload.size());
		blob_attr *tb[__UBUS_ATTR_LAST];
		EXPECT_EQ(c.ok, ubus_wire::parse_attrs(b.head(), tb)) << c.what;
	}
}

} // namespace
