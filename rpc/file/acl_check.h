// The session check of scope "file".
#pragma once

struct blob_attr;

// True when the call may act on `object` with `permission` ("read",
// "write", "list" or "exec"). A call without a session string is judged by
// the bus daemon's own access control alone and passes here.
bool rpc_file_acl_check(const blob_attr *session, const char *object, const char *permission);
