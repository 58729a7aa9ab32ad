// The batch tokenizer from arbitrary bytes: nothing may crash, and the
// words of every statement, written back single-quoted, split into the
// same words again.
#include "tokenizer.h"
#include "writer.h"

#include <cstdlib>

using namespace uci_core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	string_source source{std::string_view(reinterpret_cast<const char *>(data), size)};
	word_reader reader(source, true);
	std::vector<std::string> words, again;
	while (reader.next(words) == read_result::statement) {
		if (reader.had_nul())
			continue;
		std::string line;
		for (const std::string &w : words) {
			append_quoted(line, w);
			line += ' ';
		}
		string_source quoted{line};
		word_reader second(quoted, true);
		if (second.next(again) != read_result::statement || again != words)
			abort();
	}
	return 0;
}
