#pragma once
// Whole-file reads and writes for the host tools; negative errno on failure.

#include <cstdint>
#include <string>
#include <vector>

namespace file_io
{

int read_file(const std::string &path, std::vector<uint8_t> &out);
// Writes under a temporary name and renames, so a failed run leaves no
// half-written image behind.
int write_file(const std::string &path, const std::vector<uint8_t> &data);

} // namespace file_io
