// The sessions file carries the sessions across a re-execution of the
// daemon. It holds every session's id, time-out, grants and values, so it is
// secret: written under a temporary name with mode 0600, flushed and renamed
// into place, and removed once read back.
#pragma once

#include "session_store.h"

// 0, or a negative errno (the file then stays as it was).
int rpc_sessions_write(const rpc_session_store &store, const char *path);
// The number of sessions restored, or a negative errno.
int rpc_sessions_restore(rpc_session_store &store, const char *path);

// The JSON form of one session's grants: {scope: {object: [functions]}}.
json_object *rpc_session_acls_json(const rpc_session &s);
