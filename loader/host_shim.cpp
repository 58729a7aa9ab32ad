/*
 * Replaces the UART and the halt with plain variables, shared by the register functions the loader
 * code calls and the accessors tests use.
 */
#include "host_shim.h"

#include <cstdlib>

#include "platform.h"

namespace
{

std::string captured;
std::string accesses;
int busy_reads = 0;
int busy_left = 0;
host_shim::halt_handler on_halt = nullptr;
loader_statics host_statics;

} // namespace

namespace host_shim
{

std::string &uart_output()
{
	return captured;
}

// With reads at 2, one serial_put_char logs "rrRWrrR". The log is cleared here, the captured
// output is not.
void set_uart_busy_reads(int reads)
{
	busy_reads = reads;
	busy_left = reads;
	accesses.clear();
}

std::string &uart_accesses()
{
	return accesses;
}

void set_halt_handler(halt_handler handler)
{
	on_halt = handler;
}

loader_statics &statics()
{
	return host_statics;
}

} // namespace host_shim

uint32_t uart_read_lsr()
{
	if (busy_left > 0) {
		busy_left--;
		accesses.push_back('r');
		return 0;
	}
	accesses.push_back('R');
	return uart_regs::lsr_thre;
}

void uart_write_thr(uint32_t value)
{
	accesses.push_back('W');
	busy_left = busy_reads;
	captured.push_back(static_cast<char>(value & 0xff));
}

void loader_halt()
{
	// Should the handler return, the abort still keeps this function from returning.
	if (on_halt)
		on_halt();
	std::abort();
}

loader_statics &loader_state()
{
	return host_statics;
}
