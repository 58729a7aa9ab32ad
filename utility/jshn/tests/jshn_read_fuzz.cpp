// Any text: the reader either refuses it or yields commands that, evaluated
// and written back, read again to the very same commands.
#include "jshn_eval.h"
#include "jshn_read.h"
#include "jshn_write.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

static std::string write_back(const std::string &commands)
{
	auto vars = jshn_eval_assignments(commands);
	std::string text;
	jshn_write(
	        "p",
	        [&](const std::string &n) {
		        auto it = vars.find(n);
		        return it == vars.end() ? nullptr : it->second.c_str();
	        },
	        {}, text);
	return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string first;
	if (jshn_read(std::string_view(reinterpret_cast<const char *>(data), size), "p", first) < 0)
		return 0;
	std::string second, third;
	if (jshn_read(write_back(first), "p", second) < 0)
		abort();
	if (jshn_read(write_back(second), "p", third) < 0 || third != second)
		abort();
	return 0;
}
