// The handlers of the file object, in the order of its method table.
#pragma once

struct blob_attr;
struct ubus_context;
struct ubus_object;
struct ubus_request_data;

#define RPC_FILE_HANDLER(name)                                                                                         \
	int name(ubus_context *ctx, ubus_object *obj, ubus_request_data *req, const char *method, blob_attr *msg)

RPC_FILE_HANDLER(rpc_file_read);
RPC_FILE_HANDLER(rpc_file_write);
RPC_FILE_HANDLER(rpc_file_list);
RPC_FILE_HANDLER(rpc_file_stat);
RPC_FILE_HANDLER(rpc_file_md5);
RPC_FILE_HANDLER(rpc_file_remove);
RPC_FILE_HANDLER(rpc_file_exec);
