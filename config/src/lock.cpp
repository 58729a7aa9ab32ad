/*
 * Takes and counts locks on package files. uci_lock_package takes an exclusive lock through
 * lock_package_file and keeps its descriptor in the context's map, where held_lock_fd finds it.
 * Nested calls for the same name only change a counter, and uci_unlock_package drops the entry
 * when that reaches zero.
 */
#include "lock.h"
#include "context.h"
#include "file_io.h"
#include "names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace uci_core;

static int open_error(uci_context *ctx, const std::string &path, int err)
{
	if (err == ENOENT || err == ENOTDIR)
		return fail(ctx, UCI_ERR_NOTFOUND);
	return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(-err));
}

int uci_core::lock_package_file(uci_context *ctx, const char *name, int how, unique_fd &fd)
{
	std::string path = package_path(ctx, name);
	for (;;) {
		// Non-blocking, so that a FIFO in the directory cannot hang us.
		fd.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
		if (!fd)
			return open_error(ctx, path, errno);
		struct stat locked, current;
		if (fstat(fd.get(), &locked) < 0)
			return open_error(ctx, path, errno);
		if (!S_ISREG(locked.st_mode))
			return fail(ctx, UCI_ERR_NOTFOUND);
		while (flock(fd.get(), how) < 0) {
			if (errno != EINTR)
				return open_error(ctx, path, errno);
		}
		// flock may have waited while the path was renamed over, so the path is looked up again.
		// Only equal device and inode numbers prove that the lock is on the current file.
		if (stat(path.c_str(), &current) < 0) {
			// The file vanished after it was opened. Going round again lets open decide: a new
			// file gets locked, a missing one is reported as not found.
			if (errno == ENOENT)
				continue;
			return open_error(ctx, path, errno);
		}
		if (current.st_dev == locked.st_dev && current.st_ino == locked.st_ino)
			return succeed(ctx);
	}
}

int uci_core::held_lock_fd(const uci_context *ctx, const char *name)
{
	auto it = ctx->locks.find(std::string_view(name));
	return it == ctx->locks.end() ? -1 : it->second.fd.get();
}

extern "C" int uci_lock_package(uci_context *ctx, const char *name)
{
	return guarded(ctx, [&] {
		if (!name || !valid_package_name(name))
			return fail(ctx, UCI_ERR_INVAL);
		auto it = ctx->locks.find(std::string_view(name));
		if (it != ctx->locks.end()) {
			// flock treats a second open of the file as another holder, even in this process, so
			// locking again would wait on ourselves.
			it->second.depth++;
			return succeed(ctx);
		}
		unique_fd fd;
		if (int rc = lock_package_file(ctx, name, LOCK_EX, fd); rc != UCI_OK)
			return rc;
		// The entry is made only once the lock is held, so a failed attempt leaves nothing for
		// held_lock_fd to find.
		held_lock &held = ctx->locks[name];
		held.fd = std::move(fd);
		held.depth = 1;
		return succeed(ctx);
	});
}

extern "C" void uci_unlock_package(uci_context *ctx, const char *name)
{
	if (!name)
		return;
	auto it = ctx->locks.find(std::string_view(name));
	// After two locks the depth is 2: the first unlock leaves 1 and the lock stays, the second
	// erases it. An unknown name is ignored.
	if (it != ctx->locks.end() && --it->second.depth <= 0)
		ctx->locks.erase(it);
}
