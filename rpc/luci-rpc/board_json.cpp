#include "board_json.h"

#include <blobmsg_json.h>
#include <json-c/json.h>
#include <memory>
#include <ubusmsg.h>

int rpc_luci_board_json(const char *path, blob_buf &reply)
{
	blobmsg_buf_init(&reply);
	std::unique_ptr<json_object, decltype(&json_object_put)> doc(json_object_from_file(path), json_object_put);
	if (!doc || !json_object_is_type(doc.get(), json_type_object))
		return UBUS_STATUS_UNKNOWN_ERROR;
	if (!blobmsg_add_object(&reply, doc.get()))
		return UBUS_STATUS_UNKNOWN_ERROR;
	return UBUS_STATUS_OK;
}
