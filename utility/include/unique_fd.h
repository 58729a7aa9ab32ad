// An owned file descriptor: closed when the holder goes, so every early
// return of a function that opened something releases it.
#pragma once

#include <unistd.h>
#include <utility>

class unique_fd
{
      public:
	explicit unique_fd(int fd = -1) : fd_(fd) {}
	unique_fd(unique_fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
	unique_fd &operator=(unique_fd &&other) noexcept
	{
		if (this != &other)
			reset(std::exchange(other.fd_, -1));
		return *this;
	}
	unique_fd(const unique_fd &) = delete;
	unique_fd &operator=(const unique_fd &) = delete;
	~unique_fd()
	{
		reset();
	}

	int get() const
	{
		return fd_;
	}
	bool valid() const
	{
		return fd_ >= 0;
	}
	explicit operator bool() const
	{
		return valid();
	}
	// Gives the descriptor up without closing it.
	int release()
	{
		return std::exchange(fd_, -1);
	}
	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = fd;
	}
	// Closes now and reports close's result; the holder is empty afterwards.
	int close_now()
	{
		int rc = fd_ >= 0 ? ::close(fd_) : 0;
		fd_ = -1;
		return rc;
	}

      private:
	int fd_;
};
