// stat: one path, described with its canonical name.
#include <libubus.h>

#include "bus_status.h"
#include "errno_status.h"
#include "file_state.h"
#include "methods.h"
#include "policies.h"
#include "prepare_path.h"
#include "reply_buffer.h"
#include "reply_fields.h"

RPC_FILE_HANDLER(rpc_file_stat)
{
	(void)obj;
	(void)method;
	char *path;
	struct stat st;
	if (!rpc_file_prepare_path(rpc_file_path_policy, PATH_ARG_COUNT, PATH_ARG_SESSION, "list", msg, &path, &st))
		return rpc_file_errno_status();

	// The guard has to stay in scope until the reply is sent, since its destructor frees the
	// memory behind rpc_file_buf.head. It is built only after the path is accepted, so the error
	// return above leaves the buffer alone.
	reply_buffer reply;
	rpc_file_add_string("path", path);
	rpc_file_add_stat(st);
	ubus_send_reply(ctx, req, rpc_file_buf.head);
	return RPC_FILE_OK;
}
