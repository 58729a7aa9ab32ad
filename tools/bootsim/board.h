#pragma once
// The emulated board: a big-endian MIPS32r2 core (Unicorn), 64 MiB of RAM
// from physical 0, and the UART at physical 0x18020000 with its transmit
// holding and line status registers. It boots a load segment the way the
// boot monitor does and watches the loader on its way to the kernel.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "elf_segment.h"

namespace bootsim
{

inline constexpr uint32_t kernel_address = 0x80060000;
inline constexpr uint32_t link_address = 0x81800000;
inline constexpr uint32_t ram_size = 64u << 20;
inline constexpr uint32_t uart_physical = 0x18020000;

// What the boot monitor leaves in coprocessor 0 when it jumps to the image:
// exception and error level, interrupts enabled and unmasked, a user KSU
// field, boot exception vectors, a pending software interrupt and armed-
// looking watch registers, so that every bit the loader must clear is set.
inline constexpr uint32_t monitor_status = 0x0040ff17;
inline constexpr uint32_t monitor_cause = 0x00800300;
inline constexpr uint32_t monitor_watchlo = 0x00001230;
inline constexpr uint32_t monitor_watchhi = 0x40000ff8;
inline constexpr uint32_t monitor_compare = 0x7fffffff;

enum class outcome { running, handover, halt, limit, fault };

struct cp0_state {
	uint32_t status = 0, config = 0, cause = 0, watchlo = 0, watchhi = 0, compare = 0;
};

// Cache operations on one region: the link region (the start-up copy) or
// everything below it (the unpacked kernel).
struct cache_ops {
	uint64_t count = 0;
	uint32_t first_line = 0, last_line = 0;
	std::vector<uint32_t> codes; // in order of first use
	uint64_t last_at = 0;        // instruction count of the last one
};

struct boot_options {
	uint32_t args[4] = {0, 0, 0, 0};
	bool at_link = false;
	bool run_kernel = false;
	uint64_t max_steps = 4000000000ull;
};

struct boot_result {
	outcome loader = outcome::running; // how the loader's part ended
	outcome kernel = outcome::running; // with --run-kernel, how the kernel's did
	std::string fault;
	uint32_t pc = 0, sp = 0, args[4] = {0, 0, 0, 0};
	cp0_state cp0;
	cache_ops link_ops, output_ops;
	uint64_t syncs = 0, last_sync_at = 0;
	uint64_t loader_instructions = 0, kernel_instructions = 0;
	uint64_t uart_bytes = 0;
};

class board
{
      public:
	board() = default;
	board(const board &) = delete;
	board &operator=(const board &) = delete;

	// 0, or a negative status with a message on stderr.
	int open(FILE *console);
	int boot(const load_segment &image, const boot_options &opt, boot_result &result);
	// The RAM behind a kseg0/kseg1 range, cut at the end of RAM.
	std::vector<uint8_t> read_ram(uint32_t address, uint32_t length) const;
	uint32_t read_word(uint32_t address) const;

      private:
	struct engine_closer {
		void operator()(uc_engine *uc) const
		{
			uc_close(uc);
		}
	};
	struct ram_release {
		void operator()(uint8_t *p) const
		{
			free(p);
		}
	};

	static void on_code(uc_engine *uc, uint64_t address, uint32_t size, void *self);
	static uint64_t on_uart_read(uc_engine *uc, uint64_t offset, unsigned size, void *self);
	static void on_uart_write(uc_engine *uc, uint64_t offset, unsigned size, uint64_t value, void *self);

	void step(uint64_t pc);
	void watch_loader(uint64_t pc, uint32_t insn);
	void record_cache_op(uint32_t insn);
	int run_from(uint32_t pc);
	int run_probe(const std::vector<uint32_t> &code, std::vector<uint32_t> &outputs);
	int set_monitor_state();
	int read_cp0(cp0_state &out);
	void capture_registers();

	std::unique_ptr<uc_engine, engine_closer> uc_;
	std::unique_ptr<uint8_t, ram_release> ram_;
	FILE *console_ = nullptr;
	boot_options opt_;
	boot_result *result_ = nullptr;
	bool probing_ = false;
	bool left_load_region_ = false;
	bool in_kernel_ = false;
	uint64_t steps_ = 0;
	outcome stop_ = outcome::running;
};

} // namespace bootsim
