// Framing of the bus protocol over a byte stream, shared by the daemon and
// the client library: header encoding, reassembly of frames from what the
// socket delivers, and the checked split of a message into its attributes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "blob.h"
#include "ubusmsg.h"

namespace ubus_wire
{

struct header {
	uint8_t type = 0;
	uint16_t seq = 0;
	uint32_t peer = 0;
};

void encode_header(uint8_t out[UBUS_MSG_HDR_LEN], const header &hdr);

// Appends one frame (header and the whole container attribute) to out.
void append_frame(std::string &out, const header &hdr, const blob_attr *msg);

// Writes what out holds past `sent` to the non-blocking fd until it is all
// out or the socket is full. Returns 1 when everything went (out emptied,
// its memory given back when it had grown large), 0 when bytes are left,
// -1 on a write error.
int write_queued(int fd, std::string &out, size_t &sent);

// A complete frame inside the reader's buffer; valid until the reader is
// fed again.
struct frame {
	header hdr;
	blob_attr *msg = nullptr;
};

// Collects bytes until whole frames are present. A frame whose header is
// wrong (version, container id, length not a multiple of 4, payload above
// UBUS_MAX_MSGLEN) makes the stream unusable: nothing after it can be
// trusted to be a frame boundary.
class frame_reader
{
      public:
	enum class result { frame, need_more, bad };

	frame_reader() = default;
	~frame_reader();
	frame_reader(const frame_reader &) = delete;
	frame_reader &operator=(const frame_reader &) = delete;
	frame_reader(frame_reader &&other) noexcept;
	frame_reader &operator=(frame_reader &&other) noexcept;

	// Room for at least `want` more bytes; returns where to write them.
	uint8_t *space(size_t &room);
	void commit(size_t n)
	{
		tail_ += n;
	}

	result next(frame &out);

	bool empty() const
	{
		return head_ == tail_;
	}
	size_t buffered() const
	{
		return tail_ - head_;
	}
	// Gives back memory grown for a large frame once nothing is pending.
	void trim();

      private:
	// Plain malloc'ed bytes: growing must not write to the new room, so
	// that an idle client costs only the pages its few messages touched.
	uint8_t *buf_ = nullptr;
	size_t size_ = 0;
	size_t head_ = 0;
	size_t tail_ = 0;
	size_t need_ = UBUS_MSG_HDR_LEN;
};

// Splits the container msg into tb[UBUS_ATTR_*] (first occurrence wins).
// False when an attribute of a known id has the wrong shape (integers of
// the wrong size, strings not ending in their one NUL) or the attributes
// do not fill the container exactly.
bool parse_attrs(const blob_attr *msg, blob_attr *tb[__UBUS_ATTR_LAST]);

} // namespace ubus_wire
