#include "host_shim.h"

#include <cstdlib>

#include "platform.h"

namespace
{

std::string captured;
host_shim::halt_handler on_halt = nullptr;
loader_statics host_statics;

} // namespace

namespace host_shim
{

std::string &uart_output()
{
	return captured;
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
	return uart_regs::lsr_thre;
}

void uart_write_thr(uint32_t value)
{
	captured.push_back(static_cast<char>(value & 0xff));
}

void loader_halt()
{
	if (on_halt)
		on_halt();
	std::abort();
}

loader_statics &loader_state()
{
	return host_statics;
}
