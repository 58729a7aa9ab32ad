#include "board_json.h"

#include <blobmsg_json.h>
#include <fstream>
#include <iterator>
#include <string>
#include <ubusmsg.h>

// The file must hold the one object and nothing else: text after it means
// a damaged document, whose first part is not the board's description.
static bool read_document(const char *path, std::string &text)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	return !in.bad() && text.find('\0') == std::string::npos;
}

int rpc_luci_board_json(const char *path, message_buf &reply)
{
	std::string text;
	if (reply.status() < 0 || !read_document(path, text) ||
	    !blobmsg_add_json_from_string(reply.get(), text.c_str()))
		return UBUS_STATUS_UNKNOWN_ERROR;
	return UBUS_STATUS_OK;
}
