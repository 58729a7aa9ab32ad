/*
 * Turns staged changes into text, reads that text back and replays it on a loaded package. Writing
 * goes through append_delta_record and commit_marker. Reading runs delta_scanner over the text,
 * checks each record's keyword and fields, and builds uci_delta entries on the caller's list,
 * which apply_delta then takes one at a time. Fields must pass fields_valid before record_from,
 * which indexes them without checks of its own. Writer and scanner have to agree on the
 * length-prefixed form, and keyword and command_of on the words.
 */
#include "delta.h"
#include "context.h"
#include "model.h"
#include "names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace uci_core;

// Returns a record that owns copies of its strings, to be released by delta_list_free, or null
// with nothing left allocated. A null option or value stays null, which is different from an empty
// string.
uci_delta *uci_core::delta_new(uci_command cmd, std::string_view section, const char *option, const char *value)
{
	auto *d = static_cast<uci_delta *>(calloc(1, sizeof(uci_delta)));
	if (!d)
		return nullptr;
	INIT_LIST_HEAD(&d->list);
	d->cmd = cmd;
	d->section = copy_string(section);
	d->option = option ? copy_string(option) : nullptr;
	d->value = value ? copy_string(value) : nullptr;
	// A null copy counts as a failure only if that string was given. free accepts null, so one
	// cleanup serves whichever copies were made.
	if (!d->section || (option && !d->option) || (value && !d->value)) {
		free(d->section);
		free(d->option);
		free(d->value);
		free(d);
		return nullptr;
	}
	return d;
}

static void append_field(std::string &out, std::string_view field)
{
	out += ' ';
	// The length counts bytes, not characters: "static" becomes " 6:static".
	out += std::to_string(field.size());
	out += ':';
	out += field;
}

static const char *keyword(uci_command cmd)
{
	switch (cmd) {
	case UCI_CMD_ADD:
		return "add";
	case UCI_CMD_REMOVE:
		return "del";
	case UCI_CMD_CHANGE:
		return "set";
	case UCI_CMD_LIST_ADD:
		return "list";
	default:
		return nullptr;
	}
}

void uci_core::append_delta_record(std::string &out, const uci_delta *d)
{
	const char *word = keyword(d->cmd);
	// A command without a keyword adds nothing at all, not even the newline, so the output stays
	// readable by the scanner.
	if (!word)
		return;
	out += word;
	append_field(out, d->section);
	if (d->option)
		append_field(out, d->option);
	if (d->value)
		append_field(out, d->value);
	out += '\n';
}

std::string uci_core::commit_marker(unsigned long long file_hash)
{
	char hex[17];
	// Zero padding fixes the width at 16 digits, so equal hashes give identical markers and
	// parse_delta_file can compare them as text.
	snprintf(hex, sizeof(hex), "%016llx", file_hash);
	std::string out = "commit";
	append_field(out, hex);
	out += '\n';
	return out;
}

namespace
{

enum class scan { record, truncated, malformed };

struct delta_scanner {
	std::string_view text;
	size_t pos = 0;

	bool at_end() const
	{
		return pos >= text.size();
	}

	// Reads one record from pos and leaves pos after its newline. On truncated or malformed, word
	// and fields may be partly filled and must not be used.
	scan read(std::string &word, std::vector<std::string> &fields)
	{
		word.clear();
		fields.clear();
		while (pos < text.size() && text[pos] != ' ' && text[pos] != '\n')
			word += text[pos++];
		for (;;) {
			if (pos >= text.size())
				return scan::truncated;
			char c = text[pos++];
			if (c == '\n')
				return scan::record;
			if (c != ' ')
				return scan::malformed;
			size_t len = 0, digits = 0;
			// Nine digits at most keep len below one billion, so the sum cannot overflow. A tenth
			// digit then fails the test for ':' and the record is malformed.
			while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
				len = len * 10 + static_cast<size_t>(text[pos++] - '0');
				digits++;
			}
			if (pos >= text.size())
				return scan::truncated;
			if (digits == 0 || text[pos] != ':')
				return scan::malformed;
			pos++;
			// pos is at most text.size() here, so the subtraction cannot wrap. The field is then
			// taken by length, so a newline inside it does not end the record.
			if (text.size() - pos < len)
				return scan::truncated;
			fields.emplace_back(text.substr(pos, len));
			pos += len;
		}
	}
};

// Checks the number of fields and the names and types among them. Option values are not examined:
// they may hold any bytes the length covers.
bool fields_valid(uci_command cmd, const std::vector<std::string> &f)
{
	switch (cmd) {
	case UCI_CMD_ADD:
		return f.size() == 2 && valid_name(f[0]) && valid_type(f[1]);
	case UCI_CMD_CHANGE:
		if (f.size() == 2)
			return valid_name(f[0]) && valid_type(f[1]);
		return f.size() == 3 && valid_name(f[0]) && valid_name(f[1]);
	case UCI_CMD_LIST_ADD:
		return f.size() == 3 && valid_name(f[0]) && valid_name(f[1]);
	case UCI_CMD_REMOVE:
		return (f.size() == 1 || f.size() == 2) && valid_name(f[0]) && (f.size() == 1 || valid_name(f[1]));
	default:
		return false;
	}
}

bool command_of(const std::string &word, uci_command &cmd)
{
	static const struct {
		const char *word;
		uci_command cmd;
	} table[] = {
	        {"add", UCI_CMD_ADD}, {"del", UCI_CMD_REMOVE}, {"set", UCI_CMD_CHANGE}, {"list", UCI_CMD_LIST_ADD}};
	for (auto &t : table) {
		if (word == t.word) {
			cmd = t.cmd;
			return true;
		}
	}
	return false;
}

uci_delta *record_from(uci_command cmd, const std::vector<std::string> &f)
{
	// add and a section's set carry (section, type); the rest
	// (section[, option[, value]]).
	bool section_value = (cmd == UCI_CMD_ADD || cmd == UCI_CMD_CHANGE) && f.size() == 2;
	const char *option = !section_value && f.size() >= 2 ? f[1].c_str() : nullptr;
	const char *value = section_value ? f[1].c_str() : f.size() >= 3 ? f[2].c_str() : nullptr;
	return delta_new(cmd, f[0], option, value);
}

} // namespace

bool uci_core::has_commit_marker(std::string_view text)
{
	// A value containing a newline and "commit " also matches. That only costs the caller a hash,
	// since parse_delta_file tests whole records.
	return text.substr(0, 7) == "commit " || text.find("\ncommit ") != std::string_view::npos;
}

// On failure the records read so far stay in out, and the caller still has to free them.
int uci_core::parse_delta_file(uci_context *ctx, std::string_view text, const std::string &path,
                               unsigned long long file_hash, list_head *out, int *count)
{
	delta_scanner scanner{text};
	std::string word;
	std::vector<std::string> fields;
	std::string marker = commit_marker(file_hash);
	*count = 0;
	for (int line = 1; !scanner.at_end(); line++) {
		size_t start = scanner.pos;
		scan r = scanner.read(word, fields);
		if (r == scan::truncated)
			break;
		uci_command cmd;
		if (r == scan::record && word == "commit" && fields.size() == 1) {
			// The raw bytes are compared, newline included. With set, matching marker, del, the
			// set is dropped and count ends at 1. A marker for another hash is skipped and the
			// records before it stay.
			if (text.substr(start, scanner.pos - start) == marker) {
				delta_list_free(out);
				*count = 0;
			}
			continue;
		}
		if (r == scan::malformed || !command_of(word, cmd) || !fields_valid(cmd, fields))
			return fail(ctx, UCI_ERR_PARSE,
			            path + ", record " + std::to_string(line) + ": invalid staged change");
		uci_delta *d = record_from(cmd, fields);
		if (!d)
			return fail(ctx, UCI_ERR_MEM);
		list_add_tail(&d->list, out);
		(*count)++;
	}
	return succeed(ctx);
}

bool uci_core::apply_delta(uci_package *p, const uci_delta *d)
{
	uci_section *s = section_find(p, d->section);
	switch (d->cmd) {
	case UCI_CMD_ADD:
		// Adding a name that exists succeeds and leaves the section, its type included, as it was.
		if (s)
			return true;
		s = section_append(p, d->section, d->value, true);
		return s != nullptr;
	case UCI_CMD_CHANGE:
		if (!d->option) {
			if (s)
				return section_set_type(s, d->value);
			// Setting the type of an absent section creates it as a named one; only add creates an
			// anonymous section.
			return section_append(p, d->section, d->value, false) != nullptr;
		}
		return !s || option_set_string(s, d->option, d->value);
	case UCI_CMD_LIST_ADD:
		return !s || option_append_item(s, d->option, d->value);
	case UCI_CMD_REMOVE:
		if (!s)
			return true;
		if (!d->option) {
			section_free(s);
		} else if (uci_option *o = option_find(s, d->option)) {
			option_free(o);
		}
		return true;
	default:
		return true;
	}
}
