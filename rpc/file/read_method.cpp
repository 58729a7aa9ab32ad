// read: a file's content as text or base64, in one read call.
//
// The open never waits: O_NONBLOCK lets a FIFO without a writer or a
// terminal without input answer "no data" instead of holding up every other
// call of the daemon.
#include <cstring>
#include <fcntl.h>
#include <memory>

#include <base64.h>
#include <blobmsg.h>
#include <libubus.h>
#include <message_buf.h>

#include "bus_status.h"
#include "errno_status.h"
#include "methods.h"
#include "policies.h"
#include "prepare_path.h"
#include "unique_fd.h"

// Largest file that read returns; base64 of it still fits a bus message.
static constexpr off_t max_read_size = 0x3FFFF;
// What is asked for when stat reports no size, as proc files do.
static constexpr size_t unsized_read = 4096;

static size_t base64_room(size_t n)
{
	return ((n + 2) / 3) * 4 + 1;
}

// Re-encodes the first `len` bytes of `room` as base64 text in place;
// the text's length, or -1.
static int encode_in_place(char *room, size_t len)
{
	std::unique_ptr<char[]> copy(new (std::nothrow) char[len]());
	if (!copy)
		return -1;
	memcpy(copy.get(), room, len);
	return b64_encode(copy.get(), len, room, base64_room(len));
}

RPC_FILE_HANDLER(rpc_file_read)
{
	(void)obj;
	(void)method;
	char *path;
	struct stat st;
	blob_attr **tb =
	        rpc_file_prepare_path(rpc_file_read_policy, READ_ARG_COUNT, READ_ARG_SESSION, "read", msg, &path, &st);
	if (!tb)
		return rpc_file_errno_status();

	if (st.st_size > max_read_size)
		return RPC_FILE_NOT_SUPPORTED;

	unique_fd fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
	if (!fd.valid())
		return rpc_file_errno_status();

	size_t n = st.st_size > 0 ? size_t(st.st_size) : unsized_read;
	bool base64 = tb[READ_ARG_BASE64] && blobmsg_get_bool(tb[READ_ARG_BASE64]);
	message_buf reply;
	if (reply.status() < 0)
		return RPC_FILE_UNKNOWN_ERROR;

	size_t room = base64 ? base64_room(n) : n + 1;
	char *data = static_cast<char *>(blobmsg_alloc_string_buffer(reply.get(), "data", unsigned(room)));
	if (!data)
		return RPC_FILE_UNKNOWN_ERROR;

	ssize_t r = read(fd.get(), data, n);
	if (r <= 0)
		return RPC_FILE_NO_DATA;

	if (base64) {
		r = encode_in_place(data, size_t(r));
		if (r < 0)
			return RPC_FILE_UNKNOWN_ERROR;
	}

	data[r] = '\0';
	blobmsg_add_string_buffer(reply.get());
	ubus_send_reply(ctx, req, reply.head());
	return RPC_FILE_OK;
}
