// The contents of small static files, kept between requests so that a
// page's scripts and styles cost one stat each rather than an open, a read
// and a close. An entry serves only while the file's device, inode, size
// and modification time are those it was read with, so a changed file is
// read afresh. Bounded by file_cache_entries of at most
// file_cache_file_limit bytes each; when full it starts afresh.
#pragma once

#include <sys/stat.h>

#include <string>

constexpr size_t file_cache_file_limit = 16384;
constexpr size_t file_cache_entries = 64;

// The content of path as st describes it, or nullptr when it is not held
// (or has changed); the pointer lasts until the next file_cache_store.
const std::string *file_cache_find(const std::string &path, const struct stat &st);
void file_cache_store(const std::string &path, const struct stat &st, std::string content);
