#pragma once
// The two things the loader needs from the machine: the UART's transmit
// holding and line status registers, and a way to stop for good. On the board
// they are the registers themselves and a branch to itself; on the host a
// capture shim stands in, so the console and decoder sources run unchanged
// under unit tests and the fuzzer.

#include <stdint.h>

namespace uart_regs
{
inline constexpr uint32_t thr = 0xb8020000; // register 0, through kseg1
inline constexpr uint32_t lsr = 0xb8020014; // register 5
inline constexpr uint32_t lsr_thre = 0x20;
} // namespace uart_regs

#if defined(__mips__)

inline uint32_t uart_read_lsr()
{
	return *reinterpret_cast<volatile uint32_t *>(uart_regs::lsr);
}

inline void uart_write_thr(uint32_t value)
{
	*reinterpret_cast<volatile uint32_t *>(uart_regs::thr) = value;
}

// Interrupts are off from start-up on, so a branch to itself is final.
[[noreturn]] inline void loader_halt()
{
	for (;;)
		asm volatile("1: b 1b\n\tnop" ::: "memory");
}

#else

uint32_t uart_read_lsr();
void uart_write_thr(uint32_t value);
[[noreturn]] void loader_halt();

#endif
