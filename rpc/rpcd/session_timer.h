// Session expiry on the event loop: one one-shot timer per session that
// destroys the session in the store when it fires.
#pragma once

#include "session_store.h"

std::unique_ptr<rpc_session_timer> rpc_session_loop_timer(rpc_session_store &store, const std::string &id);
