// Session ids: 32 lowercase hexadecimal characters from 16 random bytes of
// the kernel's generator. The null session's id is 32 zeros.
#pragma once

#include <string>

extern const char rpc_null_session_id[33];

// 0, or a negative errno when the kernel gave no random bytes.
int rpc_session_id_generate(std::string &id);
bool rpc_session_id_valid(const char *id);
