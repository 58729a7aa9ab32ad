// The first step of every path method: parse, canonicalise, check, stat.
#pragma once

#include <sys/stat.h>

struct blob_attr;
struct blobmsg_policy;

// Parses `msg` by `policy` into rpc_file_args, canonicalises the "path"
// entry (the first) into *path, checks it with the session entry at
// `session_pos` and `permission`, and fills *st by stat when st is given.
// Returns rpc_file_args, or none with errno set (EINVAL without a path,
// ENOMEM without a canonical path, EACCES when denied, stat's error).
blob_attr **rpc_file_prepare_path(const blobmsg_policy *policy, int count, int session_pos, const char *permission,
                                  blob_attr *msg, char **path, struct stat *st);
