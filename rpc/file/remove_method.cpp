// remove: a file, a link (never its target) or a whole directory tree.
// Only the named path is checked against the session.
#include <sys/stat.h>
#include <unistd.h>

#include <libubus.h>

#include "bus_status.h"
#include "errno_status.h"
#include "methods.h"
#include "policies.h"
#include "prepare_path.h"
#include "remove_tree.h"

RPC_FILE_HANDLER(rpc_file_remove)
{
	(void)ctx;
	(void)obj;
	(void)req;
	(void)method;
	char *path;
	if (!rpc_file_prepare_path(rpc_file_path_policy, PATH_ARG_COUNT, PATH_ARG_SESSION, "write", msg, &path,
	                           nullptr))
		return rpc_file_errno_status();

	struct stat st;
	if (lstat(path, &st) != 0)
		return rpc_file_errno_status();
	if (S_ISDIR(st.st_mode))
		return rpc_file_remove_tree(path);
	return unlink(path) == 0 ? RPC_FILE_OK : rpc_file_errno_status();
}
