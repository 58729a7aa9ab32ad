#pragma once
// Host stand-ins for the board: the UART collects every byte written to its
// transmit holding register, and a halt calls a handler that the test or
// tool installs (it must not return; the default aborts).

#include <string>

#include "loader_statics.h"

namespace host_shim
{

std::string &uart_output();

// Makes the line status register report a busy transmitter for `reads`
// reads from now on and after every write, and logs every access to the
// two registers: 'r' busy read, 'R' ready read, 'W' write.
void set_uart_busy_reads(int reads);
std::string &uart_accesses();

using halt_handler = void (*)();
void set_halt_handler(halt_handler handler);

// The host's static words, so tests can set up the decoder like the main.
loader_statics &statics();

} // namespace host_shim
