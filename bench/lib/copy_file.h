#pragma once
// The store's baseline: a whole file copied and flushed to disk, as a
// commit writes and flushes a package.

#include <fcntl.h>
#include <unistd.h>

namespace bench
{

inline void copy_with_flush(const char *from, const char *to)
{
	int in = open(from, O_RDONLY);
	int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
	char buf[65536];
	ssize_t n;
	while ((n = read(in, buf, sizeof(buf))) > 0)
		if (write(out, buf, static_cast<size_t>(n)) != n)
			break;
	fsync(out);
	close(out);
	close(in);
}

} // namespace bench
