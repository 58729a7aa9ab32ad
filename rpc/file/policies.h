// Argument policies of the file object's methods. The session entry is
// always the last one.
#pragma once

#include <blobmsg.h>

enum { PATH_ARG_PATH, PATH_ARG_SESSION, PATH_ARG_COUNT };
enum { READ_ARG_PATH, READ_ARG_BASE64, READ_ARG_SESSION, READ_ARG_COUNT };
enum {
	WRITE_ARG_PATH,
	WRITE_ARG_DATA,
	WRITE_ARG_APPEND,
	WRITE_ARG_MODE,
	WRITE_ARG_BASE64,
	WRITE_ARG_SESSION,
	WRITE_ARG_COUNT
};
enum { EXEC_ARG_COMMAND, EXEC_ARG_PARAMS, EXEC_ARG_ENV, EXEC_ARG_SESSION, EXEC_ARG_COUNT };

extern const blobmsg_policy rpc_file_path_policy[PATH_ARG_COUNT];
extern const blobmsg_policy rpc_file_read_policy[READ_ARG_COUNT];
extern const blobmsg_policy rpc_file_write_policy[WRITE_ARG_COUNT];
extern const blobmsg_policy rpc_file_exec_policy[EXEC_ARG_COUNT];
