#include "direct_side.h"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace bench
{

namespace
{

bool read_exactly(int fd, char *buf, size_t len)
{
	while (len > 0) {
		ssize_t n = read(fd, buf, len);
		if (n <= 0)
			return false;
		buf += n;
		len -= (size_t)n;
	}
	return true;
}

} // namespace

caller_setup direct_caller(size_t bytes)
{
	return [bytes]() -> round_trip {
		int sv[2];
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0)
			return nullptr;
		pid_t partner = fork_fn([&]() {
			close(sv[0]);
			std::string buf(bytes, '\0');
			while (read_exactly(sv[1], buf.data(), bytes))
				if (write(sv[1], buf.data(), bytes) != (ssize_t)bytes)
					break;
			return 0;
		});
		close(sv[1]);
		if (partner < 0)
			return nullptr;
		int fd = sv[0];
		auto buf = std::make_shared<std::string>(bytes, 'p');
		return [fd, buf, bytes]() {
			return write(fd, buf->data(), bytes) == (ssize_t)bytes && read_exactly(fd, buf->data(), bytes);
		};
	};
}

} // namespace bench
