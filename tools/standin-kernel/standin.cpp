// A stand-in for the real kernel, which this machine does not have: it shows
// on the serial console what it was given (the boot monitor's four argument
// words, as the loader must pass them on) and a CRC-32 of its own image, so
// a boot test can tell that the image arrived whole. Then it returns to its
// entry, which halts.

#include <stdint.h>

extern "C" {
extern const uint8_t standin_image_start[];
extern const uint8_t standin_image_end[];
void standin_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);
}

namespace
{

void put_char(char c)
{
	auto *thr = reinterpret_cast<volatile uint32_t *>(0xb8020000);
	auto *lsr = reinterpret_cast<volatile uint32_t *>(0xb8020014);
	while ((*lsr & 0x20) == 0)
		;
	*thr = static_cast<uint8_t>(c);
}

void put_text(const char *s)
{
	for (; *s; s++) {
		put_char(*s);
		if (*s == '\n')
			put_char('\r');
	}
}

void put_hex(uint32_t v)
{
	for (int shift = 28; shift >= 0; shift -= 4) {
		uint32_t d = (v >> shift) & 0xf;
		put_char(static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
	}
}

void put_decimal(uint32_t v)
{
	char digits[10];
	int n = 0;
	do {
		digits[n++] = static_cast<char>('0' + v % 10);
		v /= 10;
	} while (v);
	while (n)
		put_char(digits[--n]);
}

uint32_t crc32(const uint8_t *p, const uint8_t *end)
{
	uint32_t crc = 0xffffffff;
	for (; p < end; p++) {
		crc ^= *p;
		for (int i = 0; i < 8; i++)
			crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
	}
	return ~crc;
}

} // namespace

void standin_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
	const uint32_t args[] = {a0, a1, a2, a3};
	put_text("Tarsinu stand-in kernel:");
	for (int i = 0; i < 4; i++) {
		put_text(i == 0 ? " a0=" : i == 1 ? " a1=" : i == 2 ? " a2=" : " a3=");
		put_hex(args[i]);
	}
	put_text(" crc32=");
	put_hex(crc32(standin_image_start, standin_image_end));
	put_text(" size=");
	put_decimal(static_cast<uint32_t>(standin_image_end - standin_image_start));
	put_text("\n");
}
