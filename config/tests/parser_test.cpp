// Package files: what the reader accepts, the one form the writer emits,
// and the errors that name file and line.
#include "fixture.h"

#include <cstdlib>

namespace
{

// in is the text of the file, out the export expected from it. out has to be canonical itself,
// because a second test feeds it back in and expects it unchanged.
struct text_case {
	const char *in, *out;
};

const text_case canonical_cases[] = {
        {"", ""},
        {"\n\n# nothing but comments\n", ""},
        {"config interface 'lan'\n\toption proto 'static'\n", "config interface 'lan'\n\toption proto 'static'\n"},
        {"config interface lan\noption proto static", "config interface 'lan'\n\toption proto 'static'\n"},
        {"config \"interface\" \"lan\"\n  option proto \"st\\\"at\"  # trailing\n",
         "config interface 'lan'\n\toption proto 'st\"at'\n"},
        {"config device\n\tlist ports eth0\n\tlist ports 'eth1'\nconfig device\n",
         "config device\n\tlist ports 'eth0'\n\tlist ports 'eth1'\n\nconfig device\n"},
        {"config bridge-vlan 'lan_vlan'\n", "config bridge-vlan 'lan_vlan'\n"},
        {"package network\nconfig a 'b'\n", "config a 'b'\n"},
        // A later value replaces an option; a list after a plain option keeps it.
        {"config a 'b'\n\toption x 1\n\toption x 2\n\tlist x 3\n", "config a 'b'\n\tlist x '2'\n\tlist x '3'\n"},
        // A name given twice reopens the section.
        {"config a 'b'\n\toption x 1\nconfig c 'b'\n\toption y 2\n", "config c 'b'\n\toption x '1'\n\toption y '2'\n"},
        {"config a 'b'\n\toption v 'it'\\''s'\n", "config a 'b'\n\toption v 'it'\\''s'\n"},
        {"config a 'b'\n\toption v'w' x\n\toption y 'z'\n", "config a 'b'\n\toption vw 'x'\n\toption y 'z'\n"},
        {"config a 'b'\n\toption v 'multi\nline'\n\toption y 'z'",
         "config a 'b'\n\toption v 'multi\nline'\n\toption y 'z'\n"},
        {"config a 'b'\n\toption v 'x' # note\n", "config a 'b'\n\toption v 'x'\n"},
};

struct error_case {
	const char *in;
	int line;
	const char *reason;
};

const error_case error_cases[] = {
        {"option x y\n", 1, "option outside of a section"},
        {"config a 'b'\n\toption x\n", 2, "option takes a name and a value"},
        {"config a 'b'\n\n\tlist x\n", 3, "list takes a name and a value"},
        {"config\n", 1, "config takes a type"},
        {"config a b c\n", 1, "config takes a type"},
        {"config 'a b'\n", 1, "invalid section type"},
        {"config a 'b.c'\n", 1, "invalid section name"},
        {"config a b\n\toption 'x-y' 1\n", 2, "invalid option name"},
        {"config a b\n\toption x 'open\n\n", 2, "unterminated quote"},
        {"config a b\nconfig_x a\n", 2, "unknown statement"},
        {"config a b\n\toption v 'two\nlines'\n\toption 'bad-name' x\n", 4, "invalid option name"},
        {"config a 'b'\r\n", 1, "invalid section name"},
        {"config a b\n\toption v 'two\nlines'\n\n\tbogus x y\n", 5, "unknown statement"},
};

class parser : public store_test
{
};

TEST_F(parser, reads_every_form_and_writes_one)
{
	for (auto &c : canonical_cases) {
		write_package("p", c.in);
		// A context of its own for each case, so no package loaded for the case before can answer
		// for this one.
		uci_context *c2 = new_context();
		EXPECT_EQ(c.out, exported(c2, "p")) << c.in;
		uci_free_context(c2);
	}
}

TEST_F(parser, canonical_text_reads_back_byte_for_byte)
{
	// The expected outputs serve as inputs here: writing what was read must change nothing.
	for (auto &c : canonical_cases) {
		write_package("p", c.out);
		uci_context *c2 = new_context();
		EXPECT_EQ(c.out, exported(c2, "p")) << c.out;
		uci_free_context(c2);
	}
}

TEST_F(parser, syntax_errors_name_the_file_and_line)
{
	for (auto &c : error_cases) {
		write_package("p", c.in);
		uci_context *c2 = new_context();
		uci_package *p = nullptr;
		EXPECT_EQ(UCI_ERR_PARSE, uci_load(c2, "p", &p)) << c.in;
		char *msg = nullptr;
		uci_get_errorstr(c2, &msg, "uci");
		std::string want = confdir + "/p, line " + std::to_string(c.line) + ": " + c.reason;
		EXPECT_NE(std::string::npos, std::string(msg).find(want)) << msg;
		// rfind from position 0 can match at the start alone, so this tests for a prefix.
		EXPECT_EQ(0, std::string(msg).rfind("uci: Parse error (", 0)) << msg;
		free(msg);
		uci_free_context(c2);
	}
}

TEST_F(parser, nul_byte_in_a_file_is_a_parse_error)
{
	// The length is given because a plain C string would end at the NUL: 11 bytes for the first
	// line and 16 for the second, the NUL among them.
	write_package("p", std::string("config a b\n\toption x 'a\0b'\n", 27));
	uci_package *p;
	EXPECT_EQ(UCI_ERR_PARSE, uci_load(ctx, "p", &p));
}

} // namespace
