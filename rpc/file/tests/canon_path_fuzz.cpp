// Canonical paths never grow, never keep "." or ".." components, runs of
// "/" or a trailing "/", and stay stable when canonicalised again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canon_path.h"

static bool has_dot_component(const std::string &p)
{
	size_t start = 0;
	// With <= the empty component after a trailing slash is visited too; the step past the end
	// then stops the loop.
	while (start <= p.size()) {
		size_t end = p.find('/', start);
		if (end == std::string::npos)
			end = p.size();
		std::string c = p.substr(start, end - start);
		// The part before the first slash is exempt, because a relative "." stays as it is.
		if (start > 0 && (c == "." || c == ".."))
			return true;
		start = end + 1;
	}
	return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The input may hold NUL bytes. Cutting it at the first one makes in.size() the length the
	// function really sees, which the growth check below depends on.
	std::string in(reinterpret_cast<const char *>(data), size);
	in = in.c_str();
	const char *out = rpc_file_canon_path(in.c_str());
	if (in.empty()) {
		if (out)
			abort();
		return 0;
	}
	// This copy is needed because the second canonicalisation below reuses the buffer that out
	// points to.
	std::string canon(out);
	if (canon.size() > in.size() || canon.empty())
		abort();
	if (canon.find("//") != std::string::npos || (canon.size() > 1 && canon.back() == '/'))
		abort();
	if (has_dot_component(canon))
		abort();
	if (canon != rpc_file_canon_path(canon.c_str()))
		abort();
	return 0;
}
