// Staging: the changes recorded in memory are appended to the package's
// delta file in one write, under the package lock.
#include "context.h"
#include "delta.h"
#include "file_io.h"
#include "load.h"
#include "lock.h"
#include "model.h"
#include "save.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace uci_core;

// A missing directory passes, as nothing can be staged in it. lstat does not follow a symbolic
// link, so a link fails the directory test below even when it points to a good directory.
int uci_core::check_savedir(uci_context *ctx)
{
	struct stat st;
	if (lstat(ctx->savedir.c_str(), &st) < 0) {
		if (errno == ENOENT)
			return succeed(ctx);
		return fail(ctx, UCI_ERR_IO, ctx->savedir + ": " + errno_text(-errno));
	}
	// Mode 0755 passes here, while 0775 fails on its group write bit.
	if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022))
		return fail(ctx, UCI_ERR_IO, ctx->savedir + ": not a private directory of this user");
	return succeed(ctx);
}

int uci_core::ensure_savedir(uci_context *ctx)
{
	// An existing entry of any kind gets past mkdir; check_savedir then decides whether it will
	// do.
	if (mkdir(ctx->savedir.c_str(), 0700) < 0 && errno != EEXIST)
		return fail(ctx, UCI_ERR_IO, ctx->savedir + ": " + errno_text(-errno));
	return check_savedir(ctx);
}

int uci_core::append_to_delta(uci_context *ctx, const char *name, std::string_view records, uci_stamp *stamp)
{
	if (int rc = ensure_savedir(ctx); rc != UCI_OK)
		return rc;
	std::string path = delta_path(ctx, name);
	unique_fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
	if (!fd)
		return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(-errno));
	struct stat before;
	if (fstat(fd.get(), &before) < 0 || !S_ISREG(before.st_mode))
		return fail(ctx, UCI_ERR_IO, path + ": not a regular file");
	// Our model still matches the disk only if nobody else appended since
	// it was loaded; otherwise the next load has to read it all again.
	bool current = stamp && static_cast<unsigned long long>(before.st_size) == stamp->delta_size &&
	               (before.st_ino == stamp->delta_ino || stamp->delta_size == 0);
	if (int rc = write_whole(fd.get(), records); rc < 0)
		return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(rc));
	// The all-ones size matches no real file, so a stamp that had fallen behind cannot pass the
	// size comparison above on a later append.
	if (stamp) {
		if (current)
			stamp_delta(*stamp, fd.get());
		else
			stamp->delta_size = ~0ULL;
	}
	return succeed(ctx);
}

extern "C" int uci_save(uci_context *ctx, uci_package *p)
{
	return guarded(ctx, [&] {
		if (!p)
			return fail(ctx, UCI_ERR_INVAL);
		if (uci_list_empty(&p->delta))
			return succeed(ctx);
		std::string records;
		int count = 0;
		for (list_head *l = p->delta.next; l != &p->delta; l = l->next, count++)
			append_delta_record(records, reinterpret_cast<uci_delta *>(l));

		unique_fd own;
		// A lock already held for this package is used as it is. Otherwise own keeps the new one
		// until the lambda returns, after the append and the update of the model.
		if (held_lock_fd(ctx, p->e.name) < 0) {
			if (int rc = lock_package_file(ctx, p->e.name, LOCK_EX, own); rc != UCI_OK)
				return rc;
		}
		if (int rc = append_to_delta(ctx, p->e.name, records, &p->stamp); rc != UCI_OK)
			return rc;
		// Freed only once the append has succeeded: every error return above leaves the recorded
		// changes in the list.
		delta_list_free(&p->delta);
		p->staged += count;
		return succeed(ctx);
	});
}
