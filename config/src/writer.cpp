/*
 * Turns a package into its file text, section by section, with each value in single quotes.
 * emit_package gathers the text and hands it to a sink; package_text is a sink that joins the
 * pieces, and uci_export copies that string into memory from malloc.
 */
#include "writer.h"
#include "context.h"

#include <cstdlib>
#include <cstring>

using namespace uci_core;

void uci_core::append_quoted(std::string &out, std::string_view text)
{
	out += '\'';
	for (;;) {
		size_t quote = text.find('\'');
		out.append(text.substr(0, quote));
		if (quote == std::string_view::npos)
			break;
		// Closes the quote, adds an escaped one and opens again: it's becomes 'it'\''s'.
		out += "'\\''";
		text.remove_prefix(quote + 1);
	}
	out += '\'';
}

static void append_option(std::string &out, const uci_option *o)
{
	if (o->type == UCI_TYPE_STRING) {
		out += "\toption ";
		out += o->e.name;
		out += ' ';
		append_quoted(out, o->v.string);
		out += '\n';
		return;
	}
	// A list without items writes no line at all.
	uci_element *item;
	uci_foreach_element(&o->v.list, item)
	{
		out += "\tlist ";
		out += o->e.name;
		out += ' ';
		append_quoted(out, item->name);
		out += '\n';
	}
}

static const size_t piece_size = 64 * 1024;

void uci_core::emit_package(const uci_package *p, text_sink sink, void *data)
{
	std::string out;
	out.reserve(piece_size + 4096);
	bool first = true;
	uci_element *e;
	uci_foreach_element(&p->sections, e)
	{
		const uci_section *s = uci_to_section(e);
		// Tested only between sections, so a piece can exceed piece_size by the length of its last
		// section.
		if (out.size() >= piece_size) {
			sink(data, out);
			out.clear();
		}
		if (!first)
			out += '\n';
		first = false;
		out += "config ";
		out += s->type;
		if (!s->anonymous) {
			out += ' ';
			append_quoted(out, s->e.name);
		}
		out += '\n';
		uci_element *oe;
		uci_foreach_element(&s->options, oe) append_option(out, uci_to_option(oe));
	}
	if (!out.empty())
		sink(data, out);
}

std::string uci_core::package_text(const uci_package *p)
{
	std::string text;
	text.reserve(p->text_size + p->text_size / 8 + 64);
	emit_package(
	        p, [](void *data, std::string_view piece) { static_cast<std::string *>(data)->append(piece); }, &text);
	return text;
}

extern "C" int uci_export(uci_context *ctx, uci_package *p, char **text, size_t *len)
{
	return guarded(ctx, [&] {
		if (!p || !text)
			return fail(ctx, UCI_ERR_INVAL);
		std::string out = package_text(p);
		*text = static_cast<char *>(malloc(out.size() + 1));
		if (!*text)
			return fail(ctx, UCI_ERR_MEM);
		// The copy includes the ending NUL, which len leaves out.
		memcpy(*text, out.c_str(), out.size() + 1);
		if (len)
			*len = out.size();
		return succeed(ctx);
	});
}
