/*
 * Hands the decision to the session_access callback with a fixed scope; rpc_file_ops must be set
 * before a call with a session arrives.
 */
#include "acl_check.h"

#include <blobmsg.h>
#include <rpcd/plugin.h>

#include "file_state.h"

static const char acl_scope[] = "file";

bool rpc_file_acl_check(const blob_attr *session, const char *object, const char *permission)
{
	if (!session)
		return true;
	return rpc_file_ops->session_access(blobmsg_get_string(session), acl_scope, object, permission);
}
