// Serial console output and the formatter behind loader_printf.
//
// Nothing here keeps state between calls and nothing is buffered: every byte
// is polled out before the next one, so whatever was printed before a halt is
// on the wire. A field is built in a 256-byte buffer on the stack; anything
// that would not fit, a literal run included, is refused before a byte of it
// is written, because the loader has no way to report an error but to stop.

#include "console.h"

#include "loader_text.h"
#include "platform.h"

namespace
{

LOADER_TEXT const char overflow_message[] = "fatal error in lp_Print!";

struct conversion {
	bool left = false;
	char pad = ' ';
	uint32_t width = 0;
};

// Widths past the buffer are all the same overflow; saturating keeps the
// parse from wrapping whatever the digits say.
constexpr uint32_t width_ceiling = field_buffer_size + 1;

[[noreturn]] void overflow()
{
	console_write_buf(overflow_message, sizeof(overflow_message) - 1);
	loader_halt();
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

uint32_t digit_count(uint32_t value, uint32_t base)
{
	uint32_t n = 1;
	while (value >= base) {
		value /= base;
		n++;
	}
	return n;
}

uint32_t max_of(uint32_t a, uint32_t b)
{
	return a > b ? a : b;
}

const char *parse_conversion(const char *p, conversion &spec)
{
	if (*p == 'l')
		p++;
	if (*p == '-') {
		spec.left = true;
		p++;
	}
	if (*p == '0') {
		spec.pad = '0';
		p++;
	}
	for (; is_digit(*p); p++) {
		uint32_t width = spec.width * 10 + static_cast<uint32_t>(*p - '0');
		spec.width = width > width_ceiling ? width_ceiling : width;
	}
	if (*p == '.')
		for (p++; is_digit(*p); p++)
			;
	return p;
}

// A text of `length` bytes at `text`, padded with spaces to the width.
void print_padded(char *field, const char *text, uint32_t length, const conversion &spec)
{
	uint32_t size = max_of(spec.width, length);
	if (size > static_cast<uint32_t>(field_buffer_size))
		overflow();
	uint32_t fill = size - length;
	char *out = field;
	if (!spec.left)
		for (uint32_t i = 0; i < fill; i++)
			*out++ = ' ';
	for (uint32_t i = 0; i < length; i++)
		*out++ = text[i];
	if (spec.left)
		for (uint32_t i = 0; i < fill; i++)
			*out++ = ' ';
	console_write_buf(field, static_cast<int32_t>(size));
}

void print_number(char *field, uint32_t value, uint32_t base, bool is_signed, bool upper, const conversion &spec)
{
	bool negative = is_signed && static_cast<int32_t>(value) < 0;
	if (negative)
		value = 0u - value;
	uint32_t text = digit_count(value, base) + (negative ? 1 : 0);
	if (max_of(spec.width, text) > static_cast<uint32_t>(field_buffer_size))
		overflow();
	uint32_t size = format_number(field, value, base, negative, spec.width, spec.left, spec.pad, upper);
	console_write_buf(field, static_cast<int32_t>(size));
}

uint32_t string_length(const char *s)
{
	uint32_t n = 0;
	while (s[n] != '\0')
		n++;
	return n;
}

// Acts on one conversion character; returns how many argument words it used.
uint32_t convert(char c, char *field, const char *at, const loader_word *args, const conversion &spec)
{
	switch (c) {
	case 'b':
		print_number(field, static_cast<uint32_t>(args[0]), 2, false, false, spec);
		return 1;
	case 'o':
	case 'O':
		print_number(field, static_cast<uint32_t>(args[0]), 8, false, false, spec);
		return 1;
	case 'd':
	case 'D':
		print_number(field, static_cast<uint32_t>(args[0]), 10, true, false, spec);
		return 1;
	case 'u':
	case 'U':
		print_number(field, static_cast<uint32_t>(args[0]), 10, false, false, spec);
		return 1;
	case 'x':
		print_number(field, static_cast<uint32_t>(args[0]), 16, false, false, spec);
		return 1;
	case 'X':
		print_number(field, static_cast<uint32_t>(args[0]), 16, false, true, spec);
		return 1;
	case 'c': {
		char byte = static_cast<char>(args[0] & 0xff);
		print_padded(field, &byte, 1, spec);
		return 1;
	}
	case 's': {
		const char *s = pointer_of<const char>(args[0]);
		print_padded(field, s, string_length(s), spec);
		return 1;
	}
	default:
		console_write_buf(at, 1);
		return 0;
	}
}

} // namespace

void serial_put_char(uint8_t byte)
{
	while ((uart_read_lsr() & uart_regs::lsr_thre) == 0)
		;
	uart_write_thr(byte);
	while ((uart_read_lsr() & uart_regs::lsr_thre) == 0)
		;
}

void console_write_buf(const char *buffer, int32_t length)
{
	if (length == 1 && buffer[0] == '\0')
		return;
	for (int32_t i = 0; i < length; i++) {
		serial_put_char(static_cast<uint8_t>(buffer[i]));
		if (buffer[i] == '\n')
			serial_put_char('\r');
	}
}

uint32_t format_number(char *buffer, uint32_t value, uint32_t base, bool negative, uint32_t width, bool left, char pad,
                       bool upper)
{
	uint32_t digits = digit_count(value, base);
	uint32_t text = digits + (negative ? 1 : 0);
	uint32_t size = max_of(width, text);
	uint32_t fill = size - text;

	// Where the sign and the digits go; zero padding sits between them.
	uint32_t sign_at = 0, digits_end = text;
	if (!left) {
		digits_end = size;
		sign_at = pad == '0' ? 0 : fill;
		uint32_t fill_from = pad == '0' && negative ? 1 : 0;
		for (uint32_t i = 0; i < fill; i++)
			buffer[fill_from + i] = pad;
	} else {
		for (uint32_t i = text; i < size; i++)
			buffer[i] = ' ';
	}
	if (negative)
		buffer[sign_at] = '-';
	char *out = buffer + digits_end;
	do {
		uint32_t d = value % base;
		value /= base;
		*--out = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + (d - 10));
	} while (value != 0);
	return size;
}

void lp_Print(const char *format, const loader_word *args)
{
	char field[field_buffer_size];
	const char *p = format;
	for (;;) {
		const char *run = p;
		while (*p != '\0' && *p != '%')
			p++;
		if (p - run > field_buffer_size)
			overflow();
		console_write_buf(run, static_cast<int32_t>(p - run));
		if (*p == '\0') {
			char end_marker = '\0';
			console_write_buf(&end_marker, 1);
			return;
		}
		conversion spec;
		p = parse_conversion(p + 1, spec);
		if (*p == '\0')
			continue;
		args += convert(*p, field, p, args, spec);
		p++;
	}
}
