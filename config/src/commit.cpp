// Commit: the package with its staged changes applied replaces the file.
//
// Under the package's exclusive lock the new text goes to a temporary file
// in the same directory, is flushed and given the old file's permission
// bits, and is renamed over the package file; the directory is flushed and
// only then are the staged changes dropped. A reader sees the old file or
// the new one, never a part of either, and a writer killed at any instant
// leaves one of the two in place. The temporary file is locked before the
// rename, so the lock passes to the new inode without a gap.
#include "context.h"
#include "delta.h"
#include "file_io.h"
#include "load.h"
#include "lock.h"
#include "model.h"
#include "names.h"
#include "save.h"
#include "writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace uci_core;

namespace
{

// Holds the package lock for the length of a scope.
struct scoped_lock {
	uci_context *ctx;
	const char *name;
	int rc;
	scoped_lock(uci_context *c, const char *n) : ctx(c), name(n), rc(uci_lock_package(c, n)) {}
	~scoped_lock()
	{
		if (rc == UCI_OK)
			uci_unlock_package(ctx, name);
	}
};

struct temp_file {
	std::string path;
	unique_fd fd;
	~temp_file()
	{
		if (!path.empty())
			unlink(path.c_str());
	}
};

int io_error(uci_context *ctx, const std::string &path, int negative_errno)
{
	return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(negative_errno));
}

// Temporary files of commits that were killed before their rename. Only a
// holder of the package lock creates them, and we hold it.
void remove_stale_temps(uci_context *ctx, const char *name)
{
	std::string prefix = std::string(".") + name + ".";
	DIR *dir = opendir(ctx->confdir.c_str());
	if (!dir)
		return;
	while (dirent *d = readdir(dir)) {
		if (strncmp(d->d_name, prefix.c_str(), prefix.size()) == 0 && strlen(d->d_name) == prefix.size() + 6)
			unlinkat(dirfd(dir), d->d_name, 0);
	}
	closedir(dir);
}

struct streamed_write {
	int fd = -1;
	int rc = 0;
	text_hasher hash;
};

// Writes the package to a new temporary file; *hash is its text's.
int write_temp(uci_context *ctx, const uci_package *p, mode_t mode, temp_file &tmp, unsigned long long *hash)
{
	const char *name = p->e.name;
	remove_stale_temps(ctx, name);
	std::string pattern = ctx->confdir + "/." + name + ".XXXXXX";
	int fd = mkostemp(pattern.data(), O_CLOEXEC);
	if (fd < 0)
		return io_error(ctx, pattern, -errno);
	tmp.path = pattern;
	tmp.fd.reset(fd);
	streamed_write out;
	out.fd = fd;
	emit_package(
	        p,
	        [](void *data, std::string_view piece) {
		        auto *w = static_cast<streamed_write *>(data);
		        w->hash.update(piece);
		        if (w->rc == 0)
			        w->rc = write_whole(w->fd, piece);
	        },
	        &out);
	*hash = out.hash.final();
	if (out.rc < 0)
		return io_error(ctx, tmp.path, out.rc);
	if (fchmod(fd, mode & 07777) < 0 || fsync(fd) < 0)
		return io_error(ctx, tmp.path, -errno);
	if (flock(fd, LOCK_EX | LOCK_NB) < 0)
		return io_error(ctx, tmp.path, -errno);
	return succeed(ctx);
}

void sync_directory(const std::string &dir)
{
	unique_fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (fd)
		fsync(fd.get());
}

int replace_file(uci_context *ctx, uci_package *p)
{
	const char *name = p->e.name;
	int locked_fd = held_lock_fd(ctx, name);
	struct stat st;
	if (fstat(locked_fd, &st) < 0)
		return io_error(ctx, package_path(ctx, name), -errno);

	temp_file tmp;
	unsigned long long hash = 0;
	if (int rc = write_temp(ctx, p, st.st_mode, tmp, &hash); rc != UCI_OK)
		return rc;
	if (int rc = append_to_delta(ctx, name, commit_marker(hash), nullptr); rc != UCI_OK)
		return rc;
	std::string path = package_path(ctx, name);
	if (rename(tmp.path.c_str(), path.c_str()) < 0)
		return io_error(ctx, path, -errno);
	tmp.path.clear();
	sync_directory(ctx->confdir);

	std::string dpath = delta_path(ctx, name);
	if (unlink(dpath.c_str()) < 0 && errno != ENOENT)
		return io_error(ctx, dpath, -errno);

	ctx->locks.find(std::string_view(name))->second.fd = std::move(tmp.fd);
	p->staged = 0;
	p->stamp.delta_ino = p->stamp.delta_size = 0;
	if (fstat(held_lock_fd(ctx, name), &st) == 0) {
		p->stamp.file_dev = st.st_dev;
		p->stamp.file_ino = st.st_ino;
		p->stamp.file_size = static_cast<unsigned long long>(st.st_size);
		p->stamp.file_mtime_ns = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ULL +
		                         static_cast<unsigned long long>(st.st_mtim.tv_nsec);
	}
	return succeed(ctx);
}

} // namespace

extern "C" int uci_commit(uci_context *ctx, uci_package **package)
{
	return guarded(ctx, [&] {
		if (!package || !*package)
			return fail(ctx, UCI_ERR_INVAL);
		std::string name = (*package)->e.name;
		scoped_lock lock(ctx, name.c_str());
		if (lock.rc != UCI_OK)
			return lock.rc;
		if (int rc = uci_save(ctx, *package); rc != UCI_OK)
			return rc;
		if (int rc = uci_load(ctx, name.c_str(), package); rc != UCI_OK)
			return rc;
		if ((*package)->staged == 0)
			return succeed(ctx);
		return replace_file(ctx, *package);
	});
}
