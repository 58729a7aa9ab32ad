// The statements of a package file:
//
//	config <type> ['<name>']	opens a section (anonymous without a name)
//	option <name> '<value>'		a plain option of the section above
//	list <name> '<value>'		one more value of a list option
//	package <name>			accepted and ignored
#include "parser.h"
#include "context.h"
#include "model.h"
#include "names.h"
#include "tokenizer.h"

#include <vector>

namespace {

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

	int open_section(const std::vector<std::string> &w)
	{
		if (w.size() < 2 || w.size() > 3)
			return error("config takes a type and an optional name");
		if (!valid_type(w[1]))
			return error("invalid section type");
		if (w.size() == 2) {
			section = section_append(p, anonymous_name(p, w[1]), w[1], false);
			if (section)
				section->anonymous = true;
		} else {
			if (!valid_name(w[2]))
				return error("invalid section name");
			// A name given twice reopens the section: later lines win.
			section = section_find(p, w[2]);
			if (section ? !section_set_type(section, w[1]) : !(section = section_append(p, w[2], w[1], false)))
				return fail(ctx, UCI_ERR_MEM);
		}
		return section ? UCI_OK : fail(ctx, UCI_ERR_MEM);
	}

	int add_option(const std::vector<std::string> &w, bool list)
	{
		if (!section)
			return error("option outside of a section");
		if (w.size() != 3)
			return error(list ? "list takes a name and a value" : "option takes a name and a value");
		if (!valid_name(w[1]))
			return error("invalid option name");
		uci_option *o = list ? option_append_item(section, w[1], w[2]) : option_set_string(section, w[1], w[2]);
		return o ? UCI_OK : fail(ctx, UCI_ERR_MEM);
	}

	int statement(const std::vector<std::string> &w)
	{
		if (w[0] == "config")
			return open_section(w);
		if (w[0] == "option")
			return add_option(w, false);
		if (w[0] == "list")
			return add_option(w, true);
		if (w[0] == "package")
			return w.size() == 2 ? UCI_OK : error("package takes a name");
		return error("unknown statement");
	}
};

} // namespace

int parse_package(uci_context *ctx, uci_package *p, std::string_view text, const std::string &path)
{
	string_source source{text};
	word_reader reader(source, false);
	file_parser parser{ctx, p, path};
	std::vector<std::string> words;
	for (;;) {
		read_result r = reader.next(words);
		parser.line = reader.line();
		if (r == read_result::end)
			return succeed(ctx);
		if (r == read_result::error)
			return parser.error(reader.error());
		if (reader.had_nul())
			return parser.error("NUL byte");
		if (int rc = parser.statement(words); rc != UCI_OK)
			return rc;
	}
}
