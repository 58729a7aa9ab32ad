// Fields of the replies, appended to rpc_file_buf.
#pragma once

#include <cstdint>
#include <sys/stat.h>

// Name of the file type in mode's type bits ("file", "directory", ...).
const char *rpc_file_type_name(mode_t mode);

// A string field: the value's bytes and its terminating NUL.
void rpc_file_add_string(const char *name, const char *value);
// An int32 field.
void rpc_file_add_int32(const char *name, int32_t value);
// type, size, mode, atime, mtime, ctime, inode, uid, gid of `st`.
void rpc_file_add_stat(const struct stat &st);
