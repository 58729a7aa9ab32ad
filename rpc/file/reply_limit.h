// Whether the reply built in rpc_file_buf can travel in one bus message.
#pragma once

bool rpc_file_reply_fits();
