// Owner of one descriptor: closed when the holder goes out of scope, so
// every early return of a method releases what it opened.
#pragma once

#include <unistd.h>

class unique_fd
{
      public:
	explicit unique_fd(int fd = -1) : fd_(fd) {}
	unique_fd(const unique_fd &) = delete;
	unique_fd &operator=(const unique_fd &) = delete;
	~unique_fd()
	{
		if (fd_ >= 0)
			close(fd_);
	}

	int get() const
	{
		return fd_;
	}
	bool valid() const
	{
		return fd_ >= 0;
	}
	// Closes now and reports close's result; the holder is empty afterwards.
	int close_now()
	{
		int rc = fd_ >= 0 ? close(fd_) : 0;
		fd_ = -1;
		return rc;
	}

      private:
	int fd_;
};
