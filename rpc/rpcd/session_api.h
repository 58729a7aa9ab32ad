// The bus side of sessions: the `session` object and the access check that
// plug-ins reach through slot 0 of the operations record.
#pragma once

#include "session_store.h"

struct ubus_context;

// Where logins and groups come from; tests point them elsewhere.
struct rpc_session_paths {
	const char *acl_dir = "/usr/share/rpcd/acl.d";
	const char *confdir = nullptr; // the configuration library's default
};

// Creates the daemon's session store (with the null session and its
// `unauthenticated` grants) and registers the `session` object. 0 or a bus
// status.
int rpc_session_api_init(ubus_context *ctx, const rpc_session_paths &paths = {});

rpc_session_store &rpc_sessions();

bool rpc_session_access(const char *session_id, const char *scope, const char *object, const char *function);

// Grants the sections of group `unauthenticated` to the null session.
void rpc_session_grant_unauthenticated(rpc_session_store &store, const char *acl_dir);
