// Frames are read straight into one buffer and handed out in place, so a
// burst of small messages costs one read and no copies. The buffer starts
// small (most clients only ever exchange a few hundred bytes) and grows to
// the size of the largest frame in flight.
#include "frame.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <utility>

namespace ubus_wire
{

namespace
{

constexpr size_t initial_buffer = 4096;
// blob_raw_len counts the attribute's own header, so the limit on the payload is raised by that
// much.
constexpr size_t container_limit = UBUS_MAX_MSGLEN + sizeof(blob_attr);

// What each attribute of a frame must hold, by id; the sizes themselves
// are the blob library's one table (blob_value_fits). Ids not named here
// may hold anything.
struct attr_rules {
	blob_attr_info by_id[__UBUS_ATTR_LAST] = {};

	constexpr attr_rules()
	{
		for (int id : {UBUS_ATTR_STATUS, UBUS_ATTR_OBJID, UBUS_ATTR_OBJTYPE, UBUS_ATTR_TARGET})
			by_id[id].type = BLOB_ATTR_INT32;
		for (int id : {UBUS_ATTR_ACTIVE, UBUS_ATTR_NO_REPLY})
			by_id[id].type = BLOB_ATTR_INT8;
		for (int id : {UBUS_ATTR_OBJPATH, UBUS_ATTR_METHOD, UBUS_ATTR_USER, UBUS_ATTR_GROUP})
			by_id[id].type = BLOB_ATTR_STRING;
		for (int id : {UBUS_ATTR_SIGNATURE, UBUS_ATTR_DATA, UBUS_ATTR_SUBSCRIBERS})
			by_id[id].type = BLOB_ATTR_NESTED;
	}
};

constexpr attr_rules frame_attrs;

} // namespace

// Byte 0 is the version, 1 the type, 2-3 seq and 4-7 peer, both big-endian. next() reads the same
// layout, so the two must change together.
void encode_header(uint8_t out[UBUS_MSG_HDR_LEN], const header &hdr)
{
	out[0] = UBUS_MSG_VERSION;
	out[1] = hdr.type;
	blob_be16_store(out + 2, hdr.seq);
	blob_be32_store(out + 4, hdr.peer);
}

void append_frame(std::string &out, const header &hdr, const blob_attr *msg)
{
	uint8_t raw[UBUS_MSG_HDR_LEN];
	encode_header(raw, hdr);
	out.append(reinterpret_cast<const char *>(raw), sizeof(raw));
	out.append(reinterpret_cast<const char *>(msg), blob_pad_len(msg));
}

frame_reader::~frame_reader()
{
	free(buf_);
}

frame_reader::frame_reader(frame_reader &&other) noexcept
{
	*this = std::move(other);
}

frame_reader &frame_reader::operator=(frame_reader &&other) noexcept
{
	// Moving onto itself would free the buffer still in use. The source ends up as an empty reader
	// that can be filled again.
	if (this != &other) {
		free(buf_);
		buf_ = std::exchange(other.buf_, nullptr);
		size_ = std::exchange(other.size_, 0);
		head_ = std::exchange(other.head_, 0);
		tail_ = std::exchange(other.tail_, 0);
		need_ = std::exchange(other.need_, UBUS_MSG_HDR_LEN);
	}
	return *this;
}

// Makes room in the cheapest way that works: rewind when empty, then move pending bytes to the
// front, then grow. Moving or growing invalidates frames handed out earlier.
uint8_t *frame_reader::space(size_t &room)
{
	if (head_ == tail_)
		head_ = tail_ = 0;
	// need_ counts from the start of the frame, so bytes already here are subtracted. With need_
	// 10000 and 100 bytes buffered, want is 9900 and a 4096-byte buffer doubles twice to 16384.
	size_t want = need_ > buffered() ? need_ - buffered() : 0;
	if (want < 1024)
		want = 1024;
	if (size_ - tail_ < want && head_ > 0) {
		memmove(buf_, buf_ + head_, tail_ - head_);
		tail_ -= head_;
		head_ = 0;
	}
	if (size_ - tail_ < want) {
		size_t size = size_ ? size_ : initial_buffer;
		while (size - tail_ < want)
			size *= 2;
		auto *grown = static_cast<uint8_t *>(realloc(buf_, size));
		// After a failed realloc the old buffer and its bytes remain valid; a room of 0 tells the
		// caller.
		if (!grown) {
			room = 0;
			return buf_ + tail_;
		}
		buf_ = grown;
		size_ = size;
	}
	room = size_ - tail_;
	return buf_ + tail_;
}

frame_reader::result frame_reader::next(frame &out)
{
	size_t have = buffered();
	// The container's length can be read only once its attribute header has arrived too.
	if (have < UBUS_MSG_HDR_LEN + sizeof(blob_attr)) {
		need_ = UBUS_MSG_HDR_LEN + sizeof(blob_attr);
		return result::need_more;
	}
	const uint8_t *p = buf_ + head_;
	if (p[0] != UBUS_MSG_VERSION)
		return result::bad;
	auto *msg = reinterpret_cast<blob_attr *>(const_cast<uint8_t *>(p) + UBUS_MSG_HDR_LEN);
	size_t len = blob_raw_len(msg);
	// The length is checked before it goes into need_, which bounds how far a peer can make
	// space() grow the buffer.
	if (blob_id(msg) != 0 || blob_is_extended(msg) || len < sizeof(blob_attr) || len > container_limit ||
	    len % BLOB_ATTR_ALIGN != 0)
		return result::bad;
	if (have < UBUS_MSG_HDR_LEN + len) {
		need_ = UBUS_MSG_HDR_LEN + len;
		return result::need_more;
	}
	out.hdr.type = p[1];
	out.hdr.seq = blob_be16_load(p + 2);
	out.hdr.peer = blob_be32_load(p + 4);
	out.msg = msg;
	// Only the offset moves; the bytes stay where they are and out.msg points at them.
	head_ += UBUS_MSG_HDR_LEN + len;
	need_ = UBUS_MSG_HDR_LEN + sizeof(blob_attr);
	return result::frame;
}

// Frees the buffer even if the last frame from next() is still in use, so call it only when that
// frame is done with. The next space() starts again at the initial size.
void frame_reader::trim()
{
	if (head_ != tail_ || size_ <= 64 * 1024)
		return;
	free(buf_);
	buf_ = nullptr;
	size_ = 0;
	head_ = tail_ = 0;
}

bool parse_attrs(const blob_attr *msg, blob_attr *tb[__UBUS_ATTR_LAST])
{
	return blob_parse_strict(blob_data(msg), blob_len(msg), tb, frame_attrs.by_id, __UBUS_ATTR_LAST) >= 0;
}

// A queue that once held a burst keeps no more than this much memory idle.
constexpr size_t shrink_above = 256 * 1024;

// Sent bytes stay in out until everything is gone. More frames can therefore be appended between
// calls, as long as the caller keeps `sent` unchanged.
int write_queued(int fd, std::string &out, size_t &sent)
{
	while (sent < out.size()) {
		ssize_t n = write(fd, out.data() + sent, out.size() - sent);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN)
				return 0;
			return -1;
		}
		sent += (size_t)n;
	}
	// clear() would keep the capacity; swapping with an empty string releases it.
	if (out.capacity() > shrink_above)
		std::string().swap(out);
	else
		out.clear();
	sent = 0;
	return 1;
}

} // namespace ubus_wire
