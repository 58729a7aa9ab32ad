#pragma once
// The loader's only output path: polled bytes to the UART, line feeds
// followed by a carriage return, and a small printf-style formatter.

#include "loader_word.h"

inline constexpr int32_t field_buffer_size = 256;

extern "C" {

void serial_put_char(uint8_t byte);
void console_write_buf(const char *buffer, int32_t length);
uint32_t format_number(char *buffer, uint32_t value, uint32_t base, bool negative, uint32_t width, bool left, char pad,
                       bool upper);
// Each conversion that takes an argument reads the next word of `args`.
void lp_Print(const char *format, const loader_word *args);
// Board only: lays its variable arguments out as one array of words and
// hands it to lp_Print.
void loader_printf(const char *format, ...);
}
