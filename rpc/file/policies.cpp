/*
 * Tables by which blobmsg_parse sorts message members into slots; an entry's position is its slot,
 * so the order must match the enums in policies.h.
 */
#include "policies.h"

const blobmsg_policy rpc_file_path_policy[PATH_ARG_COUNT] = {
        {"path", BLOBMSG_TYPE_STRING},
        {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
};

const blobmsg_policy rpc_file_read_policy[READ_ARG_COUNT] = {
        {"path", BLOBMSG_TYPE_STRING},
        {"base64", BLOBMSG_TYPE_BOOL},
        {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
};

// Six entries fill rpc_file_args exactly; a seventh needs a larger rpc_file_max_args.
const blobmsg_policy rpc_file_write_policy[WRITE_ARG_COUNT] = {
        {"path", BLOBMSG_TYPE_STRING}, {"data", BLOBMSG_TYPE_STRING}, {"append", BLOBMSG_TYPE_BOOL},
        {"mode", BLOBMSG_TYPE_INT32},  {"base64", BLOBMSG_TYPE_BOOL}, {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
};

// Only the container types are checked here, so users of params and env test each element's type.
const blobmsg_policy rpc_file_exec_policy[EXEC_ARG_COUNT] = {
        {"command", BLOBMSG_TYPE_STRING},
        {"params", BLOBMSG_TYPE_ARRAY},
        {"env", BLOBMSG_TYPE_TABLE},
        {"ubus_rpc_session", BLOBMSG_TYPE_STRING},
};
