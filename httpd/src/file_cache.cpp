#include "file_cache.h"

#include <unordered_map>

namespace
{

struct entry {
	dev_t dev;
	ino_t ino;
	off_t size;
	timespec mtime;
	std::string content;
};

std::unordered_map<std::string, entry> &entries()
{
	static std::unordered_map<std::string, entry> map;
	return map;
}

bool same(const entry &e, const struct stat &st)
{
	return e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size && e.mtime.tv_sec == st.st_mtim.tv_sec &&
	       e.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

} // namespace

const std::string *file_cache_find(const std::string &path, const struct stat &st)
{
	auto it = entries().find(path);
	if (it == entries().end() || !same(it->second, st))
		return nullptr;
	return &it->second.content;
}

void file_cache_store(const std::string &path, const struct stat &st, std::string content)
{
	if (content.size() > file_cache_file_limit || static_cast<off_t>(content.size()) != st.st_size)
		return;
	auto &map = entries();
	if (map.size() >= file_cache_entries && !map.count(path))
		map.clear();
	map[path] = entry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, std::move(content)};
}
