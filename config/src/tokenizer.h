// Splits text into statements of words, the grammar shared by package
// files and batch input: words end at blanks and tabs; single quotes take
// text literally, double quotes honour backslash escapes, an unquoted
// backslash escapes the next character; quoted and unquoted pieces that
// touch form one word; a quote may span lines; "#" outside quotes starts a
// comment; a statement ends at the end of its line, or, in batch input, at
// ";", after which the rest of the line is dropped.
//
// The reader pulls one character at a time from its source, so a batch
// command is carried out before the next line is even read.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct string_source {
	std::string_view text;
	size_t pos = 0;
	int get()
	{
		return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1;
	}
};

struct stream_source {
	FILE *stream;
	int get()
	{
		return getc_unlocked(stream);
	}
};

enum class read_result { statement, end, error };

template <typename Source>
class word_reader {
public:
	word_reader(Source &source, bool semicolon_ends) : source_(source), semicolon_ends_(semicolon_ends)
	{
	}

	// Fills words with the next statement that has any. On error the
	// rest of the input is used up.
	read_result next(std::vector<std::string> &words);

	int line() const
	{
		return statement_line_;
	}
	const char *error() const
	{
		return error_;
	}
	// The statement held a NUL byte, which no value may carry.
	bool had_nul() const
	{
		return had_nul_;
	}

private:
	bool read_single_quoted(std::string &word);
	bool read_double_quoted(std::string &word);
	void read_escape(std::string &word);
	void skip_line();

	Source &source_;
	bool semicolon_ends_;
	int line_ = 1;
	int statement_line_ = 1;
	const char *error_ = nullptr;
	bool had_nul_ = false;
};

template <typename Source>
void word_reader<Source>::skip_line()
{
	int c;
	while ((c = source_.get()) != -1 && c != '\n')
		;
	if (c == '\n')
		line_++;
}

template <typename Source>
bool word_reader<Source>::read_single_quoted(std::string &word)
{
	for (;;) {
		int c = source_.get();
		if (c == -1)
			return false;
		if (c == '\'')
			return true;
		if (c == '\n')
			line_++;
		if (c == 0)
			had_nul_ = true;
		else
			word += static_cast<char>(c);
	}
}

template <typename Source>
void word_reader<Source>::read_escape(std::string &word)
{
	int c = source_.get();
	if (c == -1)
		return;
	if (c == '\n') {
		line_++; // a line continuation
		return;
	}
	if (c == 0)
		had_nul_ = true;
	else
		word += static_cast<char>(c);
}

template <typename Source>
bool word_reader<Source>::read_double_quoted(std::string &word)
{
	for (;;) {
		int c = source_.get();
		if (c == -1)
			return false;
		if (c == '"')
			return true;
		if (c == '\\') {
			read_escape(word);
			continue;
		}
		if (c == '\n')
			line_++;
		if (c == 0)
			had_nul_ = true;
		else
			word += static_cast<char>(c);
	}
}

template <typename Source>
read_result word_reader<Source>::next(std::vector<std::string> &words)
{
	words.clear();
	had_nul_ = false;
	std::string word;
	bool in_word = false;
	bool started = false;
	auto end_word = [&] {
		if (in_word)
			words.push_back(std::move(word));
		word.clear();
		in_word = false;
	};
	auto begin = [&] {
		if (!started)
			statement_line_ = line_;
		started = true;
		in_word = true;
	};
	for (;;) {
		int c = source_.get();
		if (c == -1) {
			end_word();
			return words.empty() && !had_nul_ ? read_result::end : read_result::statement;
		}
		if (c == '\n' || c == '#' || (c == ';' && semicolon_ends_)) {
			if (c == '\n')
				line_++;
			else
				skip_line();
			end_word();
			if (!words.empty() || had_nul_)
				return read_result::statement;
			started = false;
			continue;
		}
		if (c == ' ' || c == '\t') {
			end_word();
			continue;
		}
		begin();
		bool closed = true;
		if (c == '\'')
			closed = read_single_quoted(word);
		else if (c == '"')
			closed = read_double_quoted(word);
		else if (c == '\\')
			read_escape(word);
		else if (c == 0)
			had_nul_ = true;
		else
			word += static_cast<char>(c);
		if (!closed) {
			error_ = "unterminated quote";
			return read_result::error;
		}
	}
}
