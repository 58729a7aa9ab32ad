// Entries are taken with lstat, so a link inside the tree is removed
// itself and the walk never follows it out of the tree.
#include "remove_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "bus_status.h"
#include "errno_status.h"

struct dir_closer {
	void operator()(DIR *d) const
	{
		closedir(d);
	}
};

// Removes one entry of a directory; its bus status. An entry that has
// vanished meanwhile counts as removed.
static int remove_entry(const char *dir, const char *name)
{
	char *path;
	if (asprintf(&path, "%s/%s", dir, name) < 0)
		return RPC_FILE_UNKNOWN_ERROR;
	std::unique_ptr<char, decltype(&free)> owned(path, free);

	struct stat st;
	if (lstat(path, &st) != 0)
		return RPC_FILE_OK;
	if (S_ISDIR(st.st_mode))
		return rpc_file_remove_tree(path);
	return unlink(path) == 0 ? RPC_FILE_OK : rpc_file_errno_status();
}

int rpc_file_remove_tree(const char *dir)
{
	std::unique_ptr<DIR, dir_closer> d(opendir(dir));
	if (!d)
		return rpc_file_errno_status();

	int status = RPC_FILE_OK;
	while (status == RPC_FILE_OK) {
		dirent *e = readdir(d.get());
		if (!e)
			break;
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			status = remove_entry(dir, e->d_name);
	}
	d.reset();
	if (status != RPC_FILE_OK)
		return status;

	return rmdir(dir) == 0 ? RPC_FILE_OK : rpc_file_errno_status();
}
