// Scope guard over the shared reply buffer: whatever way a method leaves,
// the buffer it initialised is freed, so nothing is kept between calls.
#pragma once

#include <blob.h>

#include "file_state.h"

class reply_buffer
{
      public:
	reply_buffer()
	{
		ok_ = blob_buf_init(&rpc_file_buf, 0) == 0;
	}
	reply_buffer(const reply_buffer &) = delete;
	reply_buffer &operator=(const reply_buffer &) = delete;
	~reply_buffer()
	{
		blob_buf_free(&rpc_file_buf);
	}

	bool ok() const
	{
		return ok_;
	}

      private:
	bool ok_;
};
