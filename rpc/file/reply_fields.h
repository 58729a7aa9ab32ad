// Fields of the replies, appended to the reply being built.
#pragma once

#include <cstdint>
#include <sys/stat.h>

class message_buf;

// Name of the file type in mode's type bits ("file", "directory", ...).
const char *rpc_file_type_name(mode_t mode);

// A string field: the value's bytes and its terminating NUL.
void rpc_file_add_string(message_buf &reply, const char *name, const char *value);
// An int32 field.
void rpc_file_add_int32(message_buf &reply, const char *name, int32_t value);
// type, size, mode, atime, mtime, ctime, inode, uid, gid of `st`.
void rpc_file_add_stat(message_buf &reply, const struct stat &st);
