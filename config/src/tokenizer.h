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

// The library's own helpers, kept out of the global namespace of
// the programs that link its objects.
namespace uci_core
{

// A source hands out characters one at a time, and also a whole run of
// characters up to the next one that `stop` marks, which for text in
// memory is one scan and one append.
struct string_source {
	std::string_view text;
	size_t pos = 0;
	int get()
	{
		return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1;
	}
	void take_run(std::string &word, const bool *stop)
	{
		size_t start = pos;
		while (pos < text.size() && !stop[static_cast<unsigned char>(text[pos])])
			pos++;
		word.append(text.data() + start, pos - start);
	}
};

struct stream_source {
	FILE *stream;
	int get()
	{
		return getc_unlocked(stream);
	}
	void take_run(std::string &word, const bool *stop)
	{
		int c;
		while ((c = getc_unlocked(stream)) != EOF && !stop[c])
			word += static_cast<char>(c);
		if (c != EOF)
			ungetc(c, stream);
	}
};

// The characters that end a run: of a bare word, and of single-quoted or
// double-quoted text.
struct stop_sets {
	bool bare[256] = {};
	bool single_quoted[256] = {};
	bool double_quoted[256] = {};
	constexpr stop_sets()
	{
		for (unsigned char c : {'\0', '\n', ' ', '\t', '#', ';', '\'', '"', '\\'})
			bare[c] = true;
		for (unsigned char c : {'\0', '\n', '\''})
			single_quoted[c] = true;
		for (unsigned char c : {'\0', '\n', '"', '\\'})
			double_quoted[c] = true;
	}
};
inline constexpr stop_sets stops;

enum class read_result { statement, end, error };

template <typename Source>
class word_reader
{
      public:
	word_reader(Source &source, bool semicolon_ends, int line = 1)
	    : source_(source), semicolon_ends_(semicolon_ends), line_(line), statement_line_(line)
	{
	}

	// The line the reader has got to.
	int current_line() const
	{
		return line_;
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
	void keep(std::string &word, int c);
	void skip_line();

	Source &source_;
	bool semicolon_ends_;
	int line_;
	int statement_line_;
	const char *error_ = nullptr;
	bool had_nul_ = false;
	std::string word_;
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

// Takes a character into the word: a line break inside a word still counts
// a line, and a NUL is never stored but marks the statement as refused.
template <typename Source>
void word_reader<Source>::keep(std::string &word, int c)
{
	if (c == '\n')
		line_++;
	if (c == 0)
		had_nul_ = true;
	else
		word += static_cast<char>(c);
}

template <typename Source>
bool word_reader<Source>::read_single_quoted(std::string &word)
{
	for (;;) {
		source_.take_run(word, stops.single_quoted);
		int c = source_.get();
		if (c == -1)
			return false;
		if (c == '\'')
			return true;
		keep(word, c);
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
	keep(word, c);
}

template <typename Source>
bool word_reader<Source>::read_double_quoted(std::string &word)
{
	for (;;) {
		source_.take_run(word, stops.double_quoted);
		int c = source_.get();
		if (c == -1)
			return false;
		if (c == '"')
			return true;
		if (c == '\\') {
			read_escape(word);
			continue;
		}
		keep(word, c);
	}
}

template <typename Source>
read_result word_reader<Source>::next(std::vector<std::string> &words)
{
	// The strings of words and the word buffer are reused from one
	// statement to the next, so a long file costs few allocations.
	size_t count = 0;
	had_nul_ = false;
	std::string &word = word_;
	word.clear();
	bool in_word = false;
	bool started = false;
	auto end_word = [&] {
		if (in_word) {
			if (count < words.size())
				words[count].swap(word);
			else
				words.push_back(word);
			count++;
		}
		word.clear();
		in_word = false;
	};
	auto finish = [&](read_result r) {
		words.resize(count);
		return r;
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
			return finish(count == 0 && !had_nul_ ? read_result::end : read_result::statement);
		}
		if (c == '\n' || c == '#' || (c == ';' && semicolon_ends_)) {
			if (c == '\n')
				line_++;
			else
				skip_line();
			end_word();
			if (count > 0 || had_nul_)
				return finish(read_result::statement);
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
		else {
			word += static_cast<char>(c);
			source_.take_run(word, stops.bare);
		}
		if (!closed) {
			error_ = "unterminated quote";
			return finish(read_result::error);
		}
	}
}

} // namespace uci_core
