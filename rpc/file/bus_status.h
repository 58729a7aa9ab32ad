// The bus status codes that the file object answers with.
#pragma once

enum rpc_file_status : int {
	RPC_FILE_OK = 0,
	RPC_FILE_INVALID_ARGUMENT = 2,
	RPC_FILE_NOT_FOUND = 4,
	RPC_FILE_NO_DATA = 5,
	RPC_FILE_PERMISSION_DENIED = 6,
	RPC_FILE_TIMEOUT = 7,
	RPC_FILE_NOT_SUPPORTED = 8,
	RPC_FILE_UNKNOWN_ERROR = 9,
};
