// Whether a reply can travel in one bus message.
#pragma once

class message_buf;

bool rpc_file_reply_fits(const message_buf &reply);
