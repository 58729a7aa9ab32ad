// The formatter and console, byte for byte as they reach the UART.

#include <csetjmp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console.h"
#include "host_shim.h"

namespace
{

// Shared by print(), which sets it, and on_halt(), which jumps to it; a halt outside print() would
// jump into a frame that is gone.
std::jmp_buf halt_point;

// The halt must not return to its caller, so this leaves lp_Print by a jump straight back into
// print().
[[noreturn]] void on_halt()
{
	std::longjmp(halt_point, 1);
}

struct printed {
	std::string bytes;
	bool halted;
};

printed print(const std::string &format, const std::vector<loader_word> &words)
{
	host_shim::uart_output().clear();
	host_shim::set_halt_handler(on_halt);
	bool halted = false;
	if (setjmp(halt_point) == 0)
		lp_Print(format.c_str(), words.data());
	else
		halted = true;
	return {host_shim::uart_output(), halted};
}

// Turns signed arguments into the 32-bit pattern a conversion receives: w(-42) is 0xffffffd6,
// which %d shows as -42 and %x in full.
loader_word w(uint32_t value)
{
	return value;
}

// Named objects, because the rows keep only their addresses as words, which must stay valid while
// the tests run.
const char abc[] = "abc";
const char empty[] = "";
const char with_lf[] = "a\nb";
// One byte over the 256 that a single field may have. It must be defined before cases, whose
// initialiser takes its address.
const std::string long_string(257, 's');
const std::string overflow = "fatal error in lp_Print!";

struct print_case {
	std::string format;
	std::vector<loader_word> words;
	std::string wire;
	bool halts;
};

// A field or literal run may have 256 bytes; at 257 the message goes out and the printer halts,
// with earlier runs already sent, as in the x5 row. A newline gains a carriage return after it.
// The sign counts towards the width and precedes zeros, so -42 in %05d is -0042, while left
// alignment pads with spaces. An unknown conversion character prints itself and takes no word, and
// a format that ends inside a conversion drops it.
const std::vector<print_case> cases = {
        {"a\nb", {}, "a\n\rb", false},
        {"\r\n", {}, "\r\n\r", false},
        {"", {}, "", false},
        {"%d", {w(0)}, "0", false},
        {"%d", {w(0x80000000)}, "-2147483648", false},
        {"%u %U", {w(0xfffffffb), w(0xfffffffb)}, "4294967291 4294967291", false},
        {"%5d", {w(-42)}, "  -42", false},
        {"%-5d|%-05d", {w(-42), w(-42)}, "-42  |-42  ", false},
        {"%05d", {w(-42)}, "-0042", false},
        {"%03d", {w(-42)}, "-42", false},
        {"%005d", {w(7)}, "00007", false},
        {"%08x", {w(0x80060000)}, "80060000", false},
        {"%08x", {w(0xabc)}, "00000abc", false},
        {"%2x", {w(0xabcdef)}, "abcdef", false},
        {"%x %X", {w(0xabcdef), w(0xabcdef)}, "abcdef ABCDEF", false},
        {"%x", {w(-42)}, "ffffffd6", false},
        {"%b", {w(0xffffffff)}, std::string(32, '1'), false},
        {"%05b", {w(5)}, "00101", false},
        {"%o", {w(0xffffffff)}, "3" + std::string(10, '7'), false},
        {"%O", {w(8)}, "10", false},
        {"%D", {w(-1)}, "-1", false},
        {"%ld %l08x", {w(5), w(0x1f)}, "5 0000001f", false},
        {"%08lx", {}, "lx", false},
        {"%lld", {}, "ld", false},
        {"%5.3d", {w(5)}, "    5", false},
        {"%.3.4d", {}, ".4d", false},
        {"%% %5%", {}, "% %", false},
        {"%y %#x %+d", {}, "y #x +d", false},
        {"%0-5d", {}, "-5d", false},
        {"%--5d", {}, "-5d", false},
        {"%y%d", {w(5)}, "y5", false},
        {"abc%", {}, "abc", false},
        {"abc%-", {}, "abc", false},
        {"abc%05", {}, "abc", false},
        {"abc%l", {}, "abc", false},
        {"abc%5.", {}, "abc", false},
        {"%c", {w(0x141)}, "A", false},
        {"%c%1c", {w(0), w(0)}, "", false},
        {"%2c", {w(0)}, std::string(" \0", 2), false},
        {"%-2c", {w(0)}, std::string("\0 ", 2), false},
        {"%-3c", {w(0x43)}, "C  ", false},
        {"%03c", {w(0x43)}, "  C", false},
        {"%6s|%06s", {word_of(abc), word_of(abc)}, "   abc|   abc", false},
        {"%-6s", {word_of(abc)}, "abc   ", false},
        {"%2s", {word_of(abc)}, "abc", false},
        {"%-5.1s", {word_of(abc)}, "abc  ", false},
        {"%s|%3s", {word_of(empty), word_of(empty)}, "|   ", false},
        {"%s", {word_of(with_lf)}, "a\n\rb", false},
        {std::string(256, 't'), {}, std::string(256, 't'), false},
        {std::string(257, 't'), {}, overflow, true},
        {"%256d", {w(7)}, std::string(255, ' ') + "7", false},
        {"%257d", {w(7)}, overflow, true},
        {"%257c", {w('c')}, overflow, true},
        {"%-257s", {word_of(abc)}, overflow, true},
        {"%4294967296d", {w(7)}, overflow, true},
        {"%s", {word_of(long_string.c_str())}, overflow, true},
        {"x%d" + std::string(300, 'y'), {w(5)}, "x5" + overflow, true},
        {"ok\n%257d", {w(1)}, "ok\n\r" + overflow, true},
};

TEST(lp_print, wire_bytes_per_format)
{
	for (const auto &c : cases) {
		printed out = print(c.format, c.words);
		EXPECT_EQ(c.wire, out.bytes) << "format: " << c.format.substr(0, 40);
		EXPECT_EQ(c.halts, out.halted) << "format: " << c.format.substr(0, 40);
	}
}

TEST(lp_print, takes_no_word_beyond_its_conversions)
{
	// A poisoned second word must not show: %d uses one, "%y" none.
	printed out = print("%d%y", {w(1), w(0xdead)});
	EXPECT_EQ("1y", out.bytes);
}

// value is the magnitude and negative supplies the sign, so -42 is 42 with true.
struct number_case {
	uint32_t value, base;
	bool negative;
	uint32_t width;
	bool left;
	char pad;
	bool upper;
	const char *field;
};

const number_case numbers[] = {
        {0, 10, false, 0, false, ' ', false, "0"},      {255, 16, false, 4, false, '0', true, "00FF"},
        {42, 10, true, 6, false, '0', false, "-00042"}, {42, 10, true, 6, false, ' ', false, "   -42"},
        {42, 10, true, 6, true, '0', false, "-42   "},  {5, 2, false, 0, false, ' ', false, "101"},
};

TEST(format_number, builds_the_field_and_returns_its_length)
{
	for (const auto &c : numbers) {
		char buffer[field_buffer_size];
		uint32_t n = format_number(buffer, c.value, c.base, c.negative, c.width, c.left, c.pad, c.upper);
		// The length bounds the string, so the test does not depend on a terminator.
		EXPECT_EQ(std::string(c.field), std::string(buffer, n));
	}
}

TEST(serial_put_char, waits_for_an_empty_holding_register_before_and_after)
{
	host_shim::uart_output().clear();
	host_shim::set_uart_busy_reads(2);
	serial_put_char('x');
	serial_put_char('\n');
	// r is a read that finds the register busy, R one that finds it empty, W a write. Two busy
	// reads follow each write, so x gives rrRWrrR; the newline then finds it empty at once and
	// gives RWrrR.
	EXPECT_EQ("rrRWrrRRWrrR", host_shim::uart_accesses());
	EXPECT_EQ("x\n", host_shim::uart_output());
	// The shim outlives the test, so the delay is taken back.
	host_shim::set_uart_busy_reads(0);
}

TEST(console_write_buf, lone_nul_vanishes_other_nuls_are_sent)
{
	host_shim::uart_output().clear();
	console_write_buf("\0", 1);
	console_write_buf("\0\0", 2);
	// Zero and negative lengths send nothing, so only the two NULs remain.
	console_write_buf("x", 0);
	console_write_buf("x", -3);
	EXPECT_EQ(std::string("\0\0", 2), host_shim::uart_output());
}

} // namespace
