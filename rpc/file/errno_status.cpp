/*
 * Maps error numbers to bus statuses; a number that the switch does not list, 0 included, becomes
 * the unknown error.
 */
#include "errno_status.h"

#include <cerrno>

#include "bus_status.h"

int rpc_file_status_of(int err)
{
	switch (err) {
	case ENOENT:
		return RPC_FILE_NOT_FOUND;
	case EACCES:
		return RPC_FILE_PERMISSION_DENIED;
	case ENOTDIR:
	case EINVAL:
		return RPC_FILE_INVALID_ARGUMENT;
	default:
		return RPC_FILE_UNKNOWN_ERROR;
	}
}

int rpc_file_errno_status()
{
	return rpc_file_status_of(errno);
}
