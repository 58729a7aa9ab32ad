// The access check comes before the stat, so a denied caller learns nothing
// about whether the path exists.
#include "prepare_path.h"

#include <cerrno>

#include <blobmsg.h>

#include "acl_check.h"
#include "canon_path.h"
#include "file_state.h"

blob_attr **rpc_file_prepare_path(const blobmsg_policy *policy, int count, int session_pos, const char *permission,
                                  blob_attr *msg, char **path, struct stat *st)
{
	blobmsg_parse(policy, count, rpc_file_args, msg ? blob_data(msg) : nullptr, msg ? unsigned(blob_len(msg)) : 0);

	if (!rpc_file_args[0]) {
		errno = EINVAL;
		return nullptr;
	}

	*path = rpc_file_canon_path(blobmsg_get_string(rpc_file_args[0]));
	if (!*path) {
		errno = ENOMEM;
		return nullptr;
	}

	if (!rpc_file_acl_check(rpc_file_args[session_pos], *path, permission)) {
		errno = EACCES;
		return nullptr;
	}

	if (st && stat(*path, st) != 0)
		return nullptr;

	return rpc_file_args;
}
