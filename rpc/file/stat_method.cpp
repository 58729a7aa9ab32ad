// stat: one path, described with its canonical name.
#include <libubus.h>
#include <message_buf.h>

#include "bus_status.h"
#include "errno_status.h"
#include "methods.h"
#include "policies.h"
#include "prepare_path.h"
#include "reply_fields.h"

RPC_FILE_HANDLER(rpc_file_stat)
{
	(void)obj;
	(void)method;
	char *path;
	struct stat st;
	if (!rpc_file_prepare_path(rpc_file_path_policy, PATH_ARG_COUNT, PATH_ARG_SESSION, "list", msg, &path, &st))
		return rpc_file_errno_status();

	message_buf reply;
	if (reply.status() < 0)
		return RPC_FILE_UNKNOWN_ERROR;
	rpc_file_add_string(reply, "path", path);
	rpc_file_add_stat(reply, st);
	ubus_send_reply(ctx, req, reply.head());
	return RPC_FILE_OK;
}
