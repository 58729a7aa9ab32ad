// uci batch: one command a line from standard input, each carried out and
// staged before the next line is read. A failing line is reported and
// skipped; the batch itself always succeeds.
#include "session.h"
#include "tokenizer.h"

#include <cstdio>
#include <string>
#include <strings.h>

using namespace uci_core;

namespace
{

void run_line(session &s, const arguments &words, int line)
{
	if (words.size() >= 4) {
		report(s, "Too many arguments");
		return;
	}
	const command *cmd = find_command(words[0]);
	if (!cmd || cmd->run == run_batch) {
		report(s, "Unknown command");
		return;
	}
	arguments args(words.begin() + 1, words.end());
	int n = static_cast<int>(args.size());
	if (n < cmd->min_args || n > cmd->max_args) {
		std::string text = "Wrong number of arguments (line " + std::to_string(line) + ")";
		report(s, text.c_str());
		return;
	}
	cmd->run(s, args);
}

} // namespace

int run_batch(session &s, const arguments &)
{
	stream_source source{stdin};
	word_reader reader(source, true);
	arguments words;
	for (;;) {
		read_result r = reader.next(words);
		if (r == read_result::end)
			break;
		if (r == read_result::error) {
			std::string text = std::string("Parse error (standard input, line ") +
			                   std::to_string(reader.line()) + ": " + reader.error() + ")";
			report(s, text.c_str());
			break;
		}
		if (reader.had_nul()) {
			std::string text = "Invalid argument (NUL byte in line " + std::to_string(reader.line()) + ")";
			report(s, text.c_str());
			continue;
		}
		if (strcasecmp(words[0].c_str(), "exit") == 0)
			break;
		run_line(s, words, reader.line());
		fflush(stdout);
	}
	return 0;
}
