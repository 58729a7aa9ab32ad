// Sizes, times and inode numbers are cut to their low 32 bits: the reply's
// numbers are int32, so values from 2^31 appear negative.
#include "reply_fields.h"

#include <cstring>

#include <blobmsg.h>
#include <message_buf.h>

const char *rpc_file_type_name(mode_t mode)
{
	switch (mode & S_IFMT) {
	case S_IFREG:
		return "file";
	case S_IFDIR:
		return "directory";
	case S_IFCHR:
		return "char";
	case S_IFBLK:
		return "block";
	case S_IFIFO:
		return "fifo";
	case S_IFLNK:
		return "symlink";
	case S_IFSOCK:
		return "socket";
	default:
		return "unknown";
	}
}

void rpc_file_add_string(message_buf &reply, const char *name, const char *value)
{
	blobmsg_add_field(reply.get(), BLOBMSG_TYPE_STRING, name, value, unsigned(strlen(value) + 1));
}

void rpc_file_add_int32(message_buf &reply, const char *name, int32_t value)
{
	uint8_t be[4];
	blob_be32_store(be, uint32_t(value));
	blobmsg_add_field(reply.get(), BLOBMSG_TYPE_INT32, name, be, sizeof(be));
}

void rpc_file_add_stat(message_buf &reply, const struct stat &st)
{
	rpc_file_add_string(reply, "type", rpc_file_type_name(st.st_mode));
	rpc_file_add_int32(reply, "size", int32_t(uint32_t(st.st_size)));
	rpc_file_add_int32(reply, "mode", int32_t(st.st_mode));
	rpc_file_add_int32(reply, "atime", int32_t(st.st_atime));
	rpc_file_add_int32(reply, "mtime", int32_t(st.st_mtime));
	rpc_file_add_int32(reply, "ctime", int32_t(st.st_ctime));
	rpc_file_add_int32(reply, "inode", int32_t(uint32_t(st.st_ino)));
	rpc_file_add_int32(reply, "uid", int32_t(st.st_uid));
	rpc_file_add_int32(reply, "gid", int32_t(st.st_gid));
}
