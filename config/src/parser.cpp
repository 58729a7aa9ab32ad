// The statements of a package file:
//
//	config <type> ['<name>']	opens a section (anonymous without a name)
//	option <name> '<value>'		a plain option of the section above
//	list <name> '<value>'		one more value of a list option
//	package <name>			accepted and ignored
//
// Lines in the form the writer emits are read straight out of the text;
// any other line goes through the general word reader. Both give the same
// words, the first only without copying them.
#include "parser.h"
#include "context.h"
#include "model.h"
#include "names.h"
#include "tokenizer.h"

#include <vector>

using namespace uci_core;

namespace
{

struct file_parser {
	uci_context *ctx;
	uci_package *p;
	const std::string &path;
	uci_section *section = nullptr;
	int line = 0;

	int error(const char *reason)
	{
		return fail(ctx, UCI_ERR_PARSE, path + ", line " + std::to_string(line) + ": " + reason);
	}

	int open_section(const std::string_view *w, size_t n)
	{
		if (n < 2 || n > 3)
			return error("config takes a type and an optional name");
		if (!valid_type(w[1]))
			return error("invalid section type");
		if (n == 2) {
			section = section_append(p, anonymous_name(p, w[1]), w[1], true);
		} else {
			if (!valid_name(w[2]))
				return error("invalid section name");
			// A name given twice reopens the section: later lines win.
			section = section_find(p, w[2]);
			if (section ? !section_set_type(section, w[1])
			            : !(section = section_append(p, w[2], w[1], false)))
				return fail(ctx, UCI_ERR_MEM);
		}
		return section ? UCI_OK : fail(ctx, UCI_ERR_MEM);
	}

	int add_option(const std::string_view *w, size_t n, bool list)
	{
		if (!section)
			return error("option outside of a section");
		if (n != 3)
			return error(list ? "list takes a name and a value" : "option takes a name and a value");
		if (!valid_name(w[1]))
			return error("invalid option name");
		uci_option *o = list ? option_append_item(section, w[1], w[2]) : option_set_string(section, w[1], w[2]);
		return o ? UCI_OK : fail(ctx, UCI_ERR_MEM);
	}

	int statement(const std::string_view *w, size_t n)
	{
		if (w[0] == "config")
			return open_section(w, n);
		if (w[0] == "option")
			return add_option(w, n, false);
		if (w[0] == "list")
			return add_option(w, n, true);
		if (w[0] == "package")
			return n == 2 ? UCI_OK : error("package takes a name");
		return error("unknown statement");
	}
};

bool is_word_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Reads one line of the canonical form at pos: blanks, a keyword, a name,
// and a value or section name in single quotes without a quote inside,
// then the end of the line. Fills w and moves pos past the line; false
// (pos unchanged) for anything else, which the word reader then takes.
bool read_canonical(std::string_view text, size_t &pos, int &line, std::string_view *w, size_t &n)
{
	size_t i = pos, end = text.size();
	while (i < end && (text[i] == '\t' || text[i] == ' '))
		i++;
	n = 0;
	bool quote_follows = false;
	for (;;) {
		size_t start = i;
		while (i < end && is_word_char(text[i]))
			i++;
		if (i == start || n == 2)
			return false;
		w[n++] = text.substr(start, i - start);
		if (i >= end || text[i] != ' ')
			break;
		i++;
		// Only a quote after a blank starts a word of its own; one that
		// touches the word before joins it, which the word reader does.
		if (i < end && text[i] == '\'') {
			quote_follows = true;
			break;
		}
	}
	int newlines = 0;
	if (quote_follows) {
		size_t open = ++i;
		while (i < end && text[i] != '\'') {
			if (text[i] == '\n')
				newlines++;
			else if (text[i] == '\0')
				return false;
			i++;
		}
		if (i >= end)
			return false;
		w[n++] = text.substr(open, i - open);
		i++;
	}
	if (i < end && text[i] != '\n')
		return false;
	pos = i < end ? i + 1 : i;
	line += newlines + 1;
	return true;
}

} // namespace

int uci_core::parse_package(uci_context *ctx, uci_package *p, std::string_view text, const std::string &path,
                            bool fast_lines, bool in_place)
{
	file_parser parser{ctx, p, path};
	std::vector<std::string> words;
	std::string_view views[4];
	size_t pos = 0;
	int line = 1;
	while (pos < text.size()) {
		size_t n;
		parser.line = line;
		if (text[pos] == '\n') {
			pos++;
			line++;
			continue;
		}
		if (fast_lines && read_canonical(text, pos, line, views, n)) {
			// Each word is followed by a blank, a quote, a newline or
			// the NUL after the text; the line is read, so they can go.
			if (in_place)
				for (size_t i = 1; i < n; i++)
					const_cast<char *>(views[i].data())[views[i].size()] = '\0';
			if (int rc = parser.statement(views, n); rc != UCI_OK)
				return rc;
			continue;
		}
		string_source source{text, pos};
		word_reader reader(source, false, line);
		read_result r = reader.next(words);
		parser.line = reader.line();
		if (r == read_result::end)
			break;
		if (r == read_result::error)
			return parser.error(reader.error());
		if (reader.had_nul())
			return parser.error("NUL byte");
		pos = source.pos;
		line = reader.current_line();
		n = words.size();
		std::vector<std::string_view> w(words.begin(), words.end());
		if (int rc = parser.statement(w.data(), n); rc != UCI_OK)
			return rc;
	}
	return succeed(ctx);
}
