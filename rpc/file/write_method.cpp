// write: replaces or extends a file with the caller's data.
//
// base64 text is decoded before the file is touched, so text that does not
// decode leaves an existing file as it was. The creation mode keeps only
// the permission bits: a caller must not be able to make a set-user-ID
// program owned by root. The daemon's mask of 077 is lifted around the
// open so that a new file gets exactly those bits. A short write (a file
// system that fills up, a file-size limit) is carried on until the data is
// all written or a write fails: a cut-off file must not pass for success.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <base64.h>
#include <blobmsg.h>
#include <libubus.h>

#include "bus_status.h"
#include "errno_status.h"
#include "methods.h"
#include "policies.h"
#include "prepare_path.h"
#include "unique_fd.h"

static constexpr mode_t default_mode = 0666;
static constexpr mode_t permission_bits = 0777;

static int open_for_write(const char *path, bool append, mode_t mode)
{
	int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
	mode_t old_mask = umask(0);
	int fd = open(path, flags, mode);
	int err = errno;
	umask(old_mask);
	errno = err;
	return fd;
}

// The data string's bytes without its NUL, decoded in place when base64.
// False when the text does not decode.
static bool take_data(blob_attr *attr, bool base64, char **data, size_t *len)
{
	size_t payload = blobmsg_data_len(attr);
	*data = blobmsg_get_string(attr);
	*len = payload > 0 ? payload - 1 : 0;
	if (!base64)
		return true;
	int r = b64_decode(*data, *data, payload);
	if (r < 0)
		return false;
	*len = size_t(r);
	return true;
}

// 0 once all `len` bytes are written, else the error number of the write
// that failed.
static int write_all(int fd, const char *data, size_t len)
{
	while (len > 0) {
		ssize_t n = write(fd, data, len);
		if (n < 0)
			return errno;
		if (n == 0)
			return EIO;
		data += n;
		len -= size_t(n);
	}
	return 0;
}

RPC_FILE_HANDLER(rpc_file_write)
{
	(void)ctx;
	(void)obj;
	(void)req;
	(void)method;
	char *path;
	blob_attr **tb = rpc_file_prepare_path(rpc_file_write_policy, WRITE_ARG_COUNT, WRITE_ARG_SESSION, "write", msg,
	                                       &path, nullptr);
	if (!tb)
		return rpc_file_errno_status();
	if (!tb[WRITE_ARG_DATA])
		return RPC_FILE_INVALID_ARGUMENT;

	bool append = tb[WRITE_ARG_APPEND] && blobmsg_get_bool(tb[WRITE_ARG_APPEND]);
	bool base64 = tb[WRITE_ARG_BASE64] && blobmsg_get_bool(tb[WRITE_ARG_BASE64]);
	mode_t mode = tb[WRITE_ARG_MODE] ? mode_t(blobmsg_get_u32(tb[WRITE_ARG_MODE])) : default_mode;

	char *data;
	size_t len;
	if (!take_data(tb[WRITE_ARG_DATA], base64, &data, &len))
		return RPC_FILE_UNKNOWN_ERROR;

	unique_fd fd(open_for_write(path, append, mode & permission_bits));
	if (!fd.valid())
		return rpc_file_errno_status();

	int write_err = write_all(fd.get(), data, len);
	int flush_err = fsync(fd.get()) < 0 ? errno : 0;
	fd.close_now();
	sync();

	if (flush_err)
		return rpc_file_status_of(flush_err);
	if (write_err)
		return rpc_file_status_of(write_err);
	return RPC_FILE_OK;
}
