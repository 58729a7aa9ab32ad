// The word grammar of batch input and package files.
#include "tokenizer.h"

#include <gtest/gtest.h>

using namespace uci_core;

namespace
{

// Statements joined by "\n", words by "|"; "!" marks a read error.
std::string split(std::string_view text, bool semicolon_ends = true)
{
	string_source source{text};
	word_reader reader(source, semicolon_ends);
	std::vector<std::string> words;
	std::string out;
	for (;;) {
		read_result r = reader.next(words);
		if (r == read_result::end)
			return out;
		// This tests for text, not for an earlier statement, so a first statement of one empty
		// word leaves no trace: `''` gives "", just as no input does.
		if (!out.empty())
			out += '\n';
		if (r == read_result::error)
			return out + "!" + reader.error();
		if (reader.had_nul())
			out += "<nul>";
		for (size_t i = 0; i < words.size(); i++)
			out += (i ? "|" : "") + words[i];
	}
}

struct split_case {
	const char *in, *out;
};

// Two cases are easy to misread. A semicolon ends the statement and drops the rest of its line, so
// `set a.d=e` never appears while the `add` on the next line does. A backslash before a newline
// removes both, joining x and y to `xy`, whereas a newline inside quotes stays in the word.
const split_case batch_cases[] = {
        {"set a.b.c=d", "set|a.b.c=d"},
        {"  set\ta.b.c=d  \n", "set|a.b.c=d"},
        {"set a.b.c='x y'", "set|a.b.c=x y"},
        {"set a.b.c=\"x \\\"y\\\" \\\\\"", "set|a.b.c=x \"y\" \\"},
        {"set a.b.c='it'\\''s'", "set|a.b.c=it's"},
        {"set a.b.c='a'\"b\"c", "set|a.b.c=abc"},
        {"set a.b.c=''", "set|a.b.c="},
        {"''", ""},
        {"set a.b.c='line1\nline2'\nadd a b", "set|a.b.c=line1\nline2\nadd|a|b"},
        {"set a.b.c=\"x\ny\"", "set|a.b.c=x\ny"},
        {"set a.b.c=x # comment 'open", "set|a.b.c=x"},
        {"# only a comment\n\n\nset a.b=c", "set|a.b=c"},
        {"set a.b.c='#not a comment'", "set|a.b.c=#not a comment"},
        {"set a.b=c ; set a.d=e\nadd a b", "set|a.b=c\nadd|a|b"},
        {"set a.b.c='x;y'", "set|a.b.c=x;y"},
        {";\n;;", ""},
        {"set a b c d", "set|a|b|c|d"},
        {"set a.b.c=x\\ y", "set|a.b.c=x y"},
        {"set a.b.c=x\\\ny", "set|a.b.c=xy"},
        {"set a.b.c='never closed\nadd a b", "!unterminated quote"},
        {"set a.b.c=\"never closed", "!unterminated quote"},
        {"set a.b.c=x\nset 'y", "set|a.b.c=x\n!unterminated quote"},
        {"set a.b.c=x\r", "set|a.b.c=x\r"},
        {"last line without newline", "last|line|without|newline"},
};

TEST(tokenizer, batch_grammar)
{
	for (auto &c : batch_cases)
		EXPECT_EQ(c.out, split(c.in)) << c.in;
}

TEST(tokenizer, semicolon_is_plain_in_package_files)
{
	EXPECT_EQ("option|a|x;y", split("option a x;y", false));
}

TEST(tokenizer, nul_bytes_are_flagged_not_kept)
{
	// The length is explicit because a view made from the bare literal would stop at the NUL: 11
	// characters up to x, the NUL, then y make 13.
	EXPECT_EQ("<nul>set|a.b.c=xy", split(std::string_view("set a.b.c=x\0y", 13)));
}

TEST(tokenizer, statement_line_counts_quoted_newlines)
{
	string_source source{"a\n'b\nc'\n\nd"};
	word_reader reader(source, true);
	std::vector<std::string> words;
	int lines[3];
	for (int &l : lines) {
		// ASSERT leaves the test on failure, so no unset element of lines is compared below.
		ASSERT_EQ(read_result::statement, reader.next(words));
		l = reader.line();
	}
	EXPECT_EQ(1, lines[0]);
	EXPECT_EQ(2, lines[1]);
	EXPECT_EQ(5, lines[2]);
}

TEST(tokenizer, very_long_words_are_kept_whole)
{
	std::string value(1 << 20, 'v');
	EXPECT_EQ("set|a.b.c=" + value, split("set a.b.c='" + value + "'"));
}

} // namespace
