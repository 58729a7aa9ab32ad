// md5: the RFC 1321 digest of a regular file, in lowercase hexadecimal.
// An empty file has a digest like any other (that of empty input).
#include <cstdio>

#include <libubus.h>
#include <md5.h>
#include <message_buf.h>

#include "bus_status.h"
#include "errno_status.h"
#include "methods.h"
#include "policies.h"
#include "prepare_path.h"
#include "reply_fields.h"

RPC_FILE_HANDLER(rpc_file_md5)
{
	(void)obj;
	(void)method;
	char *path;
	struct stat st;
	if (!rpc_file_prepare_path(rpc_file_path_policy, PATH_ARG_COUNT, PATH_ARG_SESSION, "read", msg, &path, &st))
		return rpc_file_errno_status();
	if (!S_ISREG(st.st_mode))
		return RPC_FILE_NOT_SUPPORTED;

	unsigned char digest[MD5_DIGEST_LEN];
	if (md5sum(path, digest) < 0)
		return rpc_file_errno_status();

	char hex[2 * MD5_DIGEST_LEN + 1];
	for (int i = 0; i < MD5_DIGEST_LEN; i++)
		snprintf(hex + 2 * i, 3, "%02x", digest[i]);

	message_buf reply;
	if (reply.status() < 0)
		return RPC_FILE_UNKNOWN_ERROR;
	rpc_file_add_string(reply, "md5", hex);
	ubus_send_reply(ctx, req, reply.head());
	return RPC_FILE_OK;
}
