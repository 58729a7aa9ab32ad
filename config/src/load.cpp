#include "load.h"
#include "arena.h"
#include "context.h"
#include "delta.h"
#include "file_io.h"
#include "lock.h"
#include "model.h"
#include "names.h"
#include "parser.h"
#include "save.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace uci_core;

namespace
{

struct package_deleter {
	void operator()(uci_package *p) const
	{
		package_free(p);
	}
};
using package_holder = std::unique_ptr<uci_package, package_deleter>;

struct delta_list {
	list_head head;
	delta_list()
	{
		INIT_LIST_HEAD(&head);
	}
	~delta_list()
	{
		delta_list_free(&head);
	}
};

void stamp_file(uci_stamp &stamp, const struct stat &st)
{
	stamp.file_dev = st.st_dev;
	stamp.file_ino = st.st_ino;
	stamp.file_size = static_cast<unsigned long long>(st.st_size);
	stamp.file_mtime_ns = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ULL +
	                      static_cast<unsigned long long>(st.st_mtim.tv_nsec);
}

// The staged changes of the package, empty when there are none.
int read_delta(uci_context *ctx, const char *name, std::string &text, uci_stamp &stamp)
{
	text.clear();
	stamp.delta_ino = stamp.delta_size = 0;
	// Changes staged in a directory that is not privately ours are not
	// our changes: the package reads as committed.
	if (check_savedir(ctx) != UCI_OK)
		return succeed(ctx);
	std::string path = delta_path(ctx, name);
	unique_fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
	if (!fd) {
		if (errno == ENOENT)
			return succeed(ctx);
		return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(-errno));
	}
	struct stat st;
	if (fstat(fd.get(), &st) < 0 || !S_ISREG(st.st_mode))
		return fail(ctx, UCI_ERR_IO, path + ": not a regular file");
	if (int rc = read_whole(fd.get(), text); rc < 0)
		return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(rc));
	stamp_delta(stamp, fd.get());
	return succeed(ctx);
}

// Reads the whole file into the package's arena, with a NUL after it, so
// that the parser can end words in place. False when the file is not the
// size it was a moment ago (someone writes it without the lock): the
// caller then reads it the ordinary way.
bool read_into_arena(uci_package *p, int fd, const struct stat &st, std::string_view &text)
{
	size_t size = static_cast<size_t>(st.st_size);
	char *buf = static_cast<char *>(arena_alloc(p->arena, size + 1));
	if (!buf)
		return false;
	size_t got = 0;
	while (got <= size) {
		ssize_t n = pread(fd, buf + got, size + 1 - got, static_cast<off_t>(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += static_cast<size_t>(n);
	}
	if (got != size)
		return false;
	buf[size] = '\0';
	arena_set_source(p->arena, buf, size + 1);
	text = std::string_view(buf, size);
	return true;
}

} // namespace

void uci_core::stamp_delta(uci_stamp &stamp, int delta_fd)
{
	struct stat st;
	if (fstat(delta_fd, &st) < 0) {
		stamp.delta_ino = stamp.delta_size = ~0ULL; // never fresh
		return;
	}
	stamp.delta_ino = st.st_ino;
	stamp.delta_size = static_cast<unsigned long long>(st.st_size);
}

int uci_core::load_locked(uci_context *ctx, const char *name, int fd, uci_package **out)
{
	std::string path = package_path(ctx, name);
	package_holder p(package_new(ctx, name));
	if (!p)
		return fail(ctx, UCI_ERR_MEM);
	struct stat st;
	if (fstat(fd, &st) < 0)
		return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(-errno));
	stamp_file(p->stamp, st);
	std::string spill;
	std::string_view text;
	bool in_place = read_into_arena(p.get(), fd, st, text);
	if (!in_place) {
		if (int rc = read_whole(fd, spill); rc < 0)
			return fail(ctx, UCI_ERR_IO, path + ": " + errno_text(rc));
		text = spill;
	}
	p->text_size = text.size();

	// The staged changes are read first: a commit marker among them needs
	// the hash of the text as it is, before parsing ends words in it.
	std::string delta_text;
	if (int rc = read_delta(ctx, name, delta_text, p->stamp); rc != UCI_OK)
		return rc;
	unsigned long long hash = has_commit_marker(delta_text) ? text_hash(text) : 0;
	if (int rc = parse_package(ctx, p.get(), text, path, true, in_place); rc != UCI_OK)
		return rc;
	delta_list records;
	int count = 0;
	if (int rc = parse_delta_file(ctx, delta_text, delta_path(ctx, name), hash, &records.head, &count);
	    rc != UCI_OK)
		return rc;
	list_head *l;
	for (l = records.head.next; l != &records.head; l = l->next)
		if (!apply_delta(p.get(), reinterpret_cast<uci_delta *>(l)))
			return fail(ctx, UCI_ERR_MEM);
	p->staged = count;

	if (uci_package *old = uci_lookup_package(ctx, name))
		package_free(old);
	list_add_tail(&p->e.list, &ctx->packages);
	*out = p.release();
	return succeed(ctx);
}

bool uci_core::package_is_fresh(const uci_context *ctx, const uci_package *p, int fd)
{
	struct stat st;
	if (fstat(fd, &st) < 0)
		return false;
	uci_stamp now = p->stamp;
	stamp_file(now, st);
	struct stat dst;
	std::string path = delta_path(ctx, p->e.name);
	if (stat(path.c_str(), &dst) == 0) {
		now.delta_ino = dst.st_ino;
		now.delta_size = static_cast<unsigned long long>(dst.st_size);
	} else {
		now.delta_ino = now.delta_size = 0;
	}
	return memcmp(&now, &p->stamp, sizeof(now)) == 0;
}

extern "C" struct uci_package *uci_lookup_package(uci_context *ctx, const char *name)
{
	uci_element *e;
	uci_foreach_element(&ctx->packages, e) if (strcmp(e->name, name) == 0) return uci_to_package(e);
	return nullptr;
}

extern "C" int uci_load(uci_context *ctx, const char *name, uci_package **package)
{
	return guarded(ctx, [&] {
		if (!name || !package || !valid_package_name(name))
			return fail(ctx, UCI_ERR_INVAL);
		unique_fd own;
		int fd = held_lock_fd(ctx, name);
		if (fd < 0) {
			if (int rc = lock_package_file(ctx, name, LOCK_SH, own); rc != UCI_OK)
				return rc;
			fd = own.get();
		}
		uci_package *existing = uci_lookup_package(ctx, name);
		if (existing && (!uci_list_empty(&existing->delta) || package_is_fresh(ctx, existing, fd))) {
			*package = existing;
			return succeed(ctx);
		}
		return load_locked(ctx, name, fd, package);
	});
}

// Leaves the context's last error alone, so a caller can drop a package
// after a failure and still report that failure.
extern "C" int uci_unload(uci_context *ctx, uci_package *package)
{
	(void)ctx;
	if (!package)
		return UCI_ERR_INVAL;
	package_free(package);
	return UCI_OK;
}
