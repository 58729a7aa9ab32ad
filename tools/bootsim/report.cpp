/*
 * Turns a finished boot_result into key=value lines in a fixed order, from the loader's outcome to
 * the kernel's. print_report hands each cache region to print_cache_ops together with the whole
 * result, whose SYNC position is needed there. Lines that would say nothing are left out: an empty
 * fault, the details of a region without cache operations, and the kernel's lines when it was not
 * run.
 */
#include "report.h"

#include <string>

namespace bootsim
{

namespace
{

void hex(FILE *out, const char *key, uint32_t value)
{
	fprintf(out, "%s=0x%08x\n", key, value);
}

void print_cache_ops(FILE *out, const char *region, const cache_ops &ops, const boot_result &r)
{
	fprintf(out, "cache_%s_ops=%llu\n", region, static_cast<unsigned long long>(ops.count));
	if (ops.count == 0)
		return;
	fprintf(out, "cache_%s_first=0x%08x\n", region, ops.first_line);
	fprintf(out, "cache_%s_last=0x%08x\n", region, ops.last_line);
	std::string codes;
	for (uint32_t c : ops.codes) {
		char buf[8];
		snprintf(buf, sizeof(buf), "%s0x%02x", codes.empty() ? "" : ",", c);
		codes += buf;
	}
	fprintf(out, "cache_%s_codes=%s\n", region, codes.c_str());
	// Both positions count loader instructions: a last cache operation at 120 and a SYNC at 121
	// give yes, a SYNC at 119 gives no.
	fprintf(out, "cache_%s_sync_after=%s\n", region, r.syncs && r.last_sync_at > ops.last_at ? "yes" : "no");
}

} // namespace

const char *outcome_name(outcome o)
{
	switch (o) {
	case outcome::handover:
		return "handover";
	case outcome::halt:
		return "halt";
	case outcome::limit:
		return "limit";
	case outcome::fault:
		return "fault";
	default:
		return "running";
	}
}

void print_report(FILE *out, const boot_result &r, uint32_t unpacked_size)
{
	fprintf(out, "outcome=%s\n", outcome_name(r.loader));
	if (!r.fault.empty())
		fprintf(out, "fault=%s\n", r.fault.c_str());
	hex(out, "pc", r.pc);
	hex(out, "a0", r.args[0]);
	hex(out, "a1", r.args[1]);
	hex(out, "a2", r.args[2]);
	hex(out, "a3", r.args[3]);
	hex(out, "sp", r.sp);
	hex(out, "status", r.cp0.status);
	// The low three bits of Config hold the cacheability of kseg0.
	fprintf(out, "config_k0=%u\n", r.cp0.config & 7);
	hex(out, "cause", r.cp0.cause);
	hex(out, "watchlo", r.cp0.watchlo);
	hex(out, "watchhi", r.cp0.watchhi);
	hex(out, "compare", r.cp0.compare);
	print_cache_ops(out, "link", r.link_ops, r);
	print_cache_ops(out, "output", r.output_ops, r);
	fprintf(out, "syncs=%llu\n", static_cast<unsigned long long>(r.syncs));
	fprintf(out, "unpacked_size=%u\n", unpacked_size);
	fprintf(out, "instructions=%llu\n", static_cast<unsigned long long>(r.loader_instructions));
	fprintf(out, "uart_bytes=%llu\n", static_cast<unsigned long long>(r.uart_bytes));
	// Still running means boot never started the kernel.
	if (r.kernel != outcome::running) {
		fprintf(out, "kernel_outcome=%s\n", outcome_name(r.kernel));
		fprintf(out, "kernel_instructions=%llu\n", static_cast<unsigned long long>(r.kernel_instructions));
	}
}

} // namespace bootsim
