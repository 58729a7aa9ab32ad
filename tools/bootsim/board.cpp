// The board emulation. One code hook sees every instruction: it counts
// them, notices the hand-over (the first fetch at the kernel address once
// the loader has run in its link region) and halts (a branch to itself),
// and records cache and sync instructions, which the emulator otherwise
// treats as no-ops. Coprocessor-0 state is not readable through Unicorn, so
// a few mfc0/mtc0 instructions are run in a scratch page at the top of RAM,
// with registers and memory restored around them.

#include "board.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bootsim
{

namespace
{

// The last page of RAM, 0x83fff000 as a kseg0 address.
constexpr uint32_t scratch_address = 0x80000000 + ram_size - 4096;
constexpr uint32_t uart_lsr_offset = 0x14;
constexpr uint32_t uart_lsr_idle = 0x60; // THRE and TEMT: always ready

// Dropping the top three bits maps the kseg0 and kseg1 views to the same place: 0x81800000 and
// 0xa1800000 both give 0x01800000.
uint32_t physical(uint32_t address)
{
	return address & 0x1fffffff;
}

// Matches beq with the same register twice and offset -1, for example 0x1000ffff. The offset
// counts words from the next instruction, so -1 leads back to the branch. Other endless loops,
// such as a jump to itself, are not matched and run until the step limit.
bool is_self_branch(uint32_t insn)
{
	uint32_t op = insn >> 26;
	return op == 4 && ((insn >> 21) & 31) == ((insn >> 16) & 31) && (insn & 0xffff) == 0xffff;
}

bool is_cache(uint32_t insn)
{
	return insn >> 26 == 0x2f;
}

// The mask ignores bits 6 to 25, so a SYNC of any type matches.
bool is_sync(uint32_t insn)
{
	return (insn & 0xfc00003f) == 0x0000000f;
}

// Selects register 0 of the group; mfc0(8, 12) gives 0x40086000, which reads Status into t0.
uint32_t mfc0(uint32_t gpr, uint32_t cp0)
{
	return 0x40000000 | gpr << 16 | cp0 << 11;
}

uint32_t mtc0(uint32_t gpr, uint32_t cp0)
{
	return 0x40800000 | gpr << 16 | cp0 << 11;
}

// lui/ori pair loading `value` into `gpr`.
void load_immediate(std::vector<uint32_t> &code, uint32_t gpr, uint32_t value)
{
	// ori zero-extends its immediate, so the upper half needs no correction when bit 15 of the
	// value is set: 0x0040ff17 becomes 0x0040 and 0xff17.
	code.push_back(0x3c000000 | gpr << 16 | value >> 16);
	code.push_back(0x34000000 | gpr << 21 | gpr << 16 | (value & 0xffff));
}

constexpr uint32_t t0 = 8;

// Register 0 is left out because it is hardwired to zero. Coprocessor-0 registers are not in the
// list, so what set_monitor_state writes there outlasts the probe.
const int saved_registers[] = {
        UC_MIPS_REG_1,  UC_MIPS_REG_2,  UC_MIPS_REG_3,  UC_MIPS_REG_4,  UC_MIPS_REG_5,  UC_MIPS_REG_6,  UC_MIPS_REG_7,
        UC_MIPS_REG_8,  UC_MIPS_REG_9,  UC_MIPS_REG_10, UC_MIPS_REG_11, UC_MIPS_REG_12, UC_MIPS_REG_13, UC_MIPS_REG_14,
        UC_MIPS_REG_15, UC_MIPS_REG_16, UC_MIPS_REG_17, UC_MIPS_REG_18, UC_MIPS_REG_19, UC_MIPS_REG_20, UC_MIPS_REG_21,
        UC_MIPS_REG_22, UC_MIPS_REG_23, UC_MIPS_REG_24, UC_MIPS_REG_25, UC_MIPS_REG_26, UC_MIPS_REG_27, UC_MIPS_REG_28,
        UC_MIPS_REG_29, UC_MIPS_REG_30, UC_MIPS_REG_31, UC_MIPS_REG_HI, UC_MIPS_REG_LO, UC_MIPS_REG_PC,
};

// RAM after power-up holds no zeros to rely on: a fixed pattern stands in,
// so that memory the loader forgets to set shows.
void fill_with_garbage(uint8_t *ram)
{
	const uint8_t pattern[4] = {0xde, 0xad, 0xbe, 0xef};
	for (uint32_t i = 0; i < ram_size; i++)
		ram[i] = pattern[i & 3];
}

} // namespace

int board::open(FILE *console)
{
	console_ = console;
	uc_engine *uc = nullptr;
	if (uc_err err = uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc)) {
		fprintf(stderr, "Error starting the emulator: %s\n", uc_strerror(err));
		return -EIO;
	}
	uc_.reset(uc);
	// The emulator runs directly on this buffer once it is mapped, so the board can read and
	// change guest RAM through ram_ without emulator calls.
	ram_.reset(static_cast<uint8_t *>(aligned_alloc(4096, ram_size)));
	if (!ram_)
		return -ENOMEM;
	fill_with_garbage(ram_.get());

	uc_hook hook;
	// Unicorn takes a CPU model only before the engine is initialised, so this must stay ahead of
	// the mappings and the hook.
	uc_err err = uc_ctl(uc, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_MIPS32_74KF);
	if (!err)
		err = uc_mem_map_ptr(uc, 0, ram_size, UC_PROT_ALL, ram_.get());
	if (!err)
		err = uc_mmio_map(uc, uart_physical, 0x1000, on_uart_read, this, on_uart_write, this);
	// A begin address above the end address (1 and 0) makes the hook cover all of memory.
	if (!err)
		err = uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(on_code), this, 1, 0);
	if (err) {
		fprintf(stderr, "Error setting up the board: %s\n", uc_strerror(err));
		return -EIO;
	}
	return 0;
}

uint32_t board::read_word(uint32_t address) const
{
	uint32_t p = physical(address);
	// A word that does not fit wholly in RAM reads as 0, which step would take for a nop.
	if (p > ram_size - 4)
		return 0;
	const uint8_t *b = ram_.get() + p;
	return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

std::vector<uint8_t> board::read_ram(uint32_t address, uint32_t length) const
{
	uint32_t p = physical(address);
	if (p >= ram_size)
		return {};
	// Comparing with the room left avoids p + length, which could wrap for a large length.
	uint32_t n = length < ram_size - p ? length : ram_size - p;
	return std::vector<uint8_t>(ram_.get() + p, ram_.get() + p + n);
}

uint64_t board::on_uart_read(uc_engine *, uint64_t offset, unsigned, void *)
{
	return offset == uart_lsr_offset ? uart_lsr_idle : 0;
}

void board::on_uart_write(uc_engine *, uint64_t offset, unsigned, uint64_t value, void *self)
{
	auto *b = static_cast<board *>(self);
	if (offset != 0)
		return;
	fputc(static_cast<int>(value & 0xff), b->console_);
	if (b->result_)
		b->result_->uart_bytes++;
}

void board::on_code(uc_engine *, uint64_t address, uint32_t, void *self)
{
	static_cast<board *>(self)->step(address);
}

// Runs before the instruction at pc executes, so a stop at the hand-over leaves the registers as
// the loader set them and the kernel's first instruction unexecuted.
void board::step(uint64_t pc)
{
	// Probe code must not add to the counts or end the run.
	if (probing_)
		return;
	uint32_t insn = read_word(static_cast<uint32_t>(pc));
	if (!in_kernel_) {
		// An image loaded at the kernel address also starts with a fetch there. Only after a fetch
		// at or above the link address does that address mean the hand-over.
		if (physical(static_cast<uint32_t>(pc)) >= physical(link_address))
			left_load_region_ = true;
		if (pc == kernel_address && left_load_region_) {
			stop_ = outcome::handover;
			uc_emu_stop(uc_.get());
			return;
		}
	}
	// The budget covers loader and kernel together. With a limit of 5 the sixth fetch stops the
	// run, and the count goes back to 5 because that instruction does not execute.
	if (++steps_ > opt_.max_steps) {
		steps_--;
		stop_ = outcome::limit;
		uc_emu_stop(uc_.get());
		return;
	}
	if (in_kernel_)
		result_->kernel_instructions++;
	else
		watch_loader(pc, insn);
	if (is_self_branch(insn)) {
		stop_ = outcome::halt;
		uc_emu_stop(uc_.get());
	}
}

void board::watch_loader(uint64_t, uint32_t insn)
{
	result_->loader_instructions++;
	if (is_cache(insn))
		record_cache_op(insn);
	else if (is_sync(insn)) {
		result_->syncs++;
		// Kept as a position in the instruction count so that the report can compare it with the
		// last cache operation of each region.
		result_->last_sync_at = result_->loader_instructions;
	}
}

void board::record_cache_op(uint32_t insn)
{
	uint32_t base = 0;
	uc_reg_read(uc_.get(), UC_MIPS_REG_0 + static_cast<int>((insn >> 21) & 31), &base);
	uint32_t line = (base + static_cast<uint32_t>(static_cast<int16_t>(insn & 0xffff))) & ~31u;
	uint32_t code = (insn >> 16) & 31;
	cache_ops &ops = physical(line) >= physical(link_address) ? result_->link_ops : result_->output_ops;
	if (ops.count == 0)
		ops.first_line = line;
	ops.last_line = line;
	ops.count++;
	ops.last_at = result_->loader_instructions;
	bool known = false;
	for (uint32_t c : ops.codes)
		known = known || c == code;
	if (!known)
		ops.codes.push_back(code);
}

// The verdict is left in stop_, which boot reads instead of the return value. Starting from
// running exposes a return for which step gave no reason; that is reported as a fault.
int board::run_from(uint32_t pc)
{
	stop_ = outcome::running;
	uc_err err = uc_emu_start(uc_.get(), pc, 0, 0, 0);
	if (err) {
		result_->fault = uc_strerror(err);
		uint32_t at = 0;
		uc_reg_read(uc_.get(), UC_MIPS_REG_PC, &at);
		result_->fault += " at pc " + std::to_string(at);
		stop_ = outcome::fault;
		return -EIO;
	}
	if (stop_ == outcome::running) {
		stop_ = outcome::fault;
		result_->fault = "the emulator stopped by itself";
		return -EIO;
	}
	return 0;
}

// Runs straight-line code that must fit in the scratch page and leave its results in t0 upwards,
// one register per element of outputs.
int board::run_probe(const std::vector<uint32_t> &code, std::vector<uint32_t> &outputs)
{
	uint32_t saved[sizeof(saved_registers) / sizeof(saved_registers[0])];
	for (size_t i = 0; i < sizeof(saved) / sizeof(saved[0]); i++)
		uc_reg_read(uc_.get(), saved_registers[i], &saved[i]);
	std::vector<uint8_t> old = read_ram(scratch_address, static_cast<uint32_t>(code.size() * 4));
	uint8_t *at = ram_.get() + physical(scratch_address);
	for (size_t i = 0; i < code.size(); i++)
		for (int b = 0; b < 4; b++)
			at[i * 4 + b] = static_cast<uint8_t>(code[i] >> (24 - 8 * b));
	// The code was written to RAM behind the emulator's back, so translations of an earlier probe
	// at this address must be dropped. The same holds after the old bytes are put back.
	uc_ctl_remove_cache(uc_.get(), scratch_address, scratch_address + code.size() * 4);

	probing_ = true;
	uc_err err = uc_emu_start(uc_.get(), scratch_address, scratch_address + code.size() * 4, 0, 0);
	probing_ = false;
	// Results are fetched before the restore below overwrites t0 and its neighbours.
	for (size_t i = 0; i < outputs.size(); i++)
		uc_reg_read(uc_.get(), UC_MIPS_REG_8 + static_cast<int>(i), &outputs[i]);

	memcpy(at, old.data(), old.size());
	uc_ctl_remove_cache(uc_.get(), scratch_address, scratch_address + code.size() * 4);
	for (size_t i = 0; i < sizeof(saved) / sizeof(saved[0]); i++)
		uc_reg_write(uc_.get(), saved_registers[i], &saved[i]);
	return err ? -EIO : 0;
}

int board::set_monitor_state()
{
	std::vector<uint32_t> code;
	// Status has the exception and error level bits set, which keep the core in kernel mode
	// despite the user KSU field and hold off the pending interrupts.
	const std::pair<uint32_t, uint32_t> writes[] = {
	        {18, monitor_watchlo}, {19, monitor_watchhi}, {11, monitor_compare},
	        {13, monitor_cause},   {12, monitor_status},
	};
	for (auto [reg, value] : writes) {
		load_immediate(code, t0, value);
		code.push_back(mtc0(t0, reg));
	}
	code.push_back(0x000000c0); // ehb
	std::vector<uint32_t> none;
	return run_probe(code, none);
}

int board::read_cp0(cp0_state &out)
{
	// Register numbers in the order of cp0_state's members: values[i] comes back through t0 + i
	// and fills member i.
	const uint32_t regs[] = {12, 16, 13, 18, 19, 11};
	std::vector<uint32_t> code, values(6);
	for (uint32_t i = 0; i < 6; i++)
		code.push_back(mfc0(t0 + i, regs[i]));
	if (int rc = run_probe(code, values); rc < 0)
		return rc;
	out = {values[0], values[1], values[2], values[3], values[4], values[5]};
	return 0;
}

void board::capture_registers()
{
	uc_reg_read(uc_.get(), UC_MIPS_REG_PC, &result_->pc);
	uc_reg_read(uc_.get(), UC_MIPS_REG_SP, &result_->sp);
	for (int i = 0; i < 4; i++)
		uc_reg_read(uc_.get(), UC_MIPS_REG_A0 + i, &result_->args[i]);
	read_cp0(result_->cp0);
}

// Needs a successful open, and one board serves one boot: the step count and the region and kernel
// flags are not reset here. A halt, limit or fault still returns 0 and shows only in result;
// negative values mean the run never started.
int board::boot(const load_segment &image, const boot_options &opt, boot_result &result)
{
	opt_ = opt;
	result_ = &result;
	uint32_t at = opt.at_link ? link_address : image.address;
	// The 64-bit sum cannot wrap for a large image.
	if (physical(at) + uint64_t{image.bytes.size()} > ram_size) {
		fprintf(stderr, "The image does not fit in the board's RAM\n");
		return -EFBIG;
	}
	memcpy(ram_.get() + physical(at), image.bytes.data(), image.bytes.size());
	if (int rc = set_monitor_state(); rc < 0) {
		fprintf(stderr, "Error setting the boot monitor's state\n");
		return rc;
	}
	for (int i = 0; i < 4; i++)
		uc_reg_write(uc_.get(), UC_MIPS_REG_A0 + i, &opt.args[i]);

	run_from(at);
	result.loader = stop_;
	capture_registers();
	if (stop_ != outcome::handover || !opt.run_kernel)
		return 0;

	// Set before restarting, or step would see the kernel address again and stop at once with
	// another hand-over.
	in_kernel_ = true;
	run_from(kernel_address);
	result.kernel = stop_;
	return 0;
}

} // namespace bootsim
