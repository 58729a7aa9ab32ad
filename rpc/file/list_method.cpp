// list: one table per directory entry, described by stat (links followed).
//
// A listing that cannot travel in one bus message is refused as a whole:
// the caller must never take a cut-off listing for the directory's content.
// Building stops as soon as the reply outgrows a message, so a huge
// directory costs no more memory than one message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>

#include <blobmsg.h>
#include <libubus.h>
#include <message_buf.h>

#include "bus_status.h"
#include "errno_status.h"
#include "methods.h"
#include "policies.h"
#include "prepare_path.h"
#include "reply_fields.h"
#include "reply_limit.h"

struct dir_closer {
	void operator()(DIR *d) const
	{
		closedir(d);
	}
};
using unique_dir = std::unique_ptr<DIR, dir_closer>;

static bool is_dot_or_dotdot(const char *name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Appends the entry's table; entries that cannot be described (a dangling
// link, one removed meanwhile) are left out. False when the reply buffer
// cannot grow.
static bool add_entry(message_buf &reply, const char *dir, const char *name)
{
	char *entry_path;
	if (asprintf(&entry_path, "%s/%s", dir, name) < 0)
		return true;
	std::unique_ptr<char, decltype(&free)> owned(entry_path, free);

	struct stat st;
	if (stat(entry_path, &st) != 0)
		return true;

	void *table = blobmsg_open_table(reply.get(), nullptr);
	if (!table)
		return false;
	rpc_file_add_string(reply, "name", name);
	rpc_file_add_stat(reply, st);
	blobmsg_close_table(reply.get(), table);
	return true;
}

RPC_FILE_HANDLER(rpc_file_list)
{
	(void)obj;
	(void)method;
	char *path;
	if (!rpc_file_prepare_path(rpc_file_path_policy, PATH_ARG_COUNT, PATH_ARG_SESSION, "list", msg, &path, nullptr))
		return rpc_file_errno_status();

	unique_dir dir(opendir(path));
	if (!dir)
		return rpc_file_errno_status();

	message_buf reply;
	void *entries = reply.status() == 0 ? blobmsg_open_array(reply.get(), "entries") : nullptr;
	int status = entries ? RPC_FILE_OK : RPC_FILE_UNKNOWN_ERROR;
	while (status == RPC_FILE_OK) {
		dirent *e = readdir(dir.get());
		if (!e)
			break;
		if (is_dot_or_dotdot(e->d_name))
			continue;
		if (!add_entry(reply, path, e->d_name))
			status = RPC_FILE_UNKNOWN_ERROR;
		else if (!rpc_file_reply_fits(reply))
			status = RPC_FILE_NOT_SUPPORTED; // stop building a reply that cannot be sent
	}
	dir.reset();
	if (entries)
		blobmsg_close_array(reply.get(), entries);

	if (status == RPC_FILE_OK && !rpc_file_reply_fits(reply))
		status = RPC_FILE_NOT_SUPPORTED;
	if (status != RPC_FILE_OK)
		return status;
	return ubus_send_reply(ctx, req, reply.head());
}
