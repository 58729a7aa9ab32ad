// bootsim: boots a boot image on the emulated board and reports how the
// loader handed over (or why it did not). `bootsim --help` says how to use
// it; the report's keys are listed there too.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board.h"
#include "elf_segment.h"
#include "file_io.h"
#include "report.h"

namespace
{

struct options {
	std::string image, dump;
	bootsim::boot_options boot;
};

const char help_text[] = "Usage: bootsim IMAGE [OPTIONS]\n"
                         "\n"
                         "Boots IMAGE on the emulated board (a big-endian MIPS32r2 core, 64 MiB of RAM\n"
                         "from physical 0, the UART at physical 0x18020000) the way the boot monitor\n"
                         "does: the image's loadable segment is placed at 0x80060000 and entered at its\n"
                         "first byte. The serial console goes to standard output byte for byte, the\n"
                         "report to standard error.\n"
                         "\n"
                         "Options:\n"
                         "  --a0 N, --a1 N, --a2 N, --a3 N\n"
                         "                  the boot monitor's argument words in a0-a3 (default 0)\n"
                         "  --at-link       place and enter the image at the loader's link address\n"
                         "                  0x81800000 instead, as if it had copied itself already\n"
                         "  --dump FILE     write the unpacked kernel image (the header's unpacked size\n"
                         "                  from 0x80060000, cut at 0x81800000) to FILE\n"
                         "  --max-steps N   stop after N instructions (default 4000000000)\n"
                         "  --run-kernel    after the hand-over, run the kernel too, until it halts\n"
                         "  --help          print this text and exit\n"
                         "Numbers are decimal, hexadecimal with 0x, or octal with a leading 0.\n"
                         "\n"
                         "Report: key=value lines: outcome (handover, halt, limit, fault) and fault;\n"
                         "pc, a0-a3, sp, status, config_k0, cause, watchlo, watchhi and compare as the\n"
                         "loader left them; for the cache operations on the link region (cache_link_*)\n"
                         "and below it (cache_output_*) the count, the first and last line, the\n"
                         "operation codes and whether a SYNC followed the last one; syncs, the header's\n"
                         "unpacked_size, the loader's instructions and uart_bytes; with --run-kernel\n"
                         "kernel_outcome and kernel_instructions.\n"
                         "\n"
                         "Exit status:\n"
                         "  0  the loader handed over to the kernel (with --run-kernel, the kernel then\n"
                         "     halted or faulted)\n"
                         "  2  bad usage, an unreadable image, a file that is no boot image (the message\n"
                         "     says why), or a board that could not be set up\n"
                         "  3  the loader halted (a branch to itself)\n"
                         "  4  the step limit was reached, by the loader or with --run-kernel the kernel\n"
                         "  5  the emulator faulted in the loader\n";

int usage()
{
	fprintf(stderr, "Usage: bootsim IMAGE [--a0 N] [--a1 N] [--a2 N] [--a3 N] [--at-link] [--dump FILE] "
	                "[--max-steps N] [--run-kernel]\n"
	                "Try bootsim --help for what they mean and the exit statuses.\n");
	return 2;
}

// 1 (end with status 0) after --help.
int help()
{
	fputs(help_text, stdout);
	return 1;
}

bool parse_number(const char *text, uint64_t max, uint64_t &out)
{
	char *end = nullptr;
	errno = 0;
	unsigned long long v = strtoull(text, &end, 0);
	if (errno || end == text || *end != '\0' || v > max || text[0] == '-')
		return false;
	out = v;
	return true;
}

int parse_options(int argc, char **argv, options &opt)
{
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		uint64_t n = 0;
		if (arg == "--help") {
			return help();
		} else if (arg == "--at-link") {
			opt.boot.at_link = true;
		} else if (arg == "--run-kernel") {
			opt.boot.run_kernel = true;
		} else if (arg.size() == 4 && arg.compare(0, 3, "--a") == 0 && arg[3] >= '0' && arg[3] <= '3') {
			if (++i >= argc || !parse_number(argv[i], 0xffffffff, n))
				return usage();
			opt.boot.args[arg[3] - '0'] = static_cast<uint32_t>(n);
		} else if (arg == "--max-steps") {
			if (++i >= argc || !parse_number(argv[i], UINT64_MAX, n))
				return usage();
			opt.boot.max_steps = n;
		} else if (arg == "--dump") {
			if (++i >= argc)
				return usage();
			opt.dump = argv[i];
		} else if (arg[0] != '-' && opt.image.empty()) {
			opt.image = arg;
		} else {
			return usage();
		}
	}
	return opt.image.empty() ? usage() : 0;
}

// The loader's static words sit at the first 32-byte boundary behind its
// copy; the seventh is the unpacked size from the stream header.
uint32_t unpacked_size(const bootsim::board &b, uint32_t image_length)
{
	uint32_t statics = (bootsim::link_address + image_length + 31) & ~31u;
	return b.read_word(statics + 24);
}

int write_dump(const bootsim::board &b, const std::string &path, uint32_t size)
{
	uint32_t room = bootsim::link_address - bootsim::kernel_address;
	std::vector<uint8_t> bytes = b.read_ram(bootsim::kernel_address, size < room ? size : room);
	if (int rc = file_io::write_file(path, bytes); rc < 0) {
		fprintf(stderr, "Error writing %s: %s\n", path.c_str(), strerror(-rc));
		return rc;
	}
	return 0;
}

int exit_status(const bootsim::boot_result &r)
{
	switch (r.loader) {
	case bootsim::outcome::handover:
		return r.kernel == bootsim::outcome::limit ? 4 : 0;
	case bootsim::outcome::halt:
		return 3;
	case bootsim::outcome::limit:
		return 4;
	default:
		return 5;
	}
}

} // namespace

int main(int argc, char **argv)
{
	options opt;
	if (int rc = parse_options(argc, argv, opt); rc != 0)
		return rc == 1 ? 0 : rc;

	std::vector<uint8_t> file;
	bootsim::load_segment segment;
	if (int rc = file_io::read_file(opt.image, file); rc < 0) {
		fprintf(stderr, "Error reading %s: %s\n", opt.image.c_str(), strerror(-rc));
		return 2;
	}
	if (std::string why; bootsim::read_load_segment(file, segment, why) < 0) {
		fprintf(stderr, "%s is no boot image: %s\n", opt.image.c_str(), why.c_str());
		return 2;
	}

	bootsim::board board;
	bootsim::boot_result result;
	if (board.open(stdout) < 0 || board.boot(segment, opt.boot, result) < 0)
		return 2;
	fflush(stdout);

	uint32_t size = unpacked_size(board, static_cast<uint32_t>(segment.bytes.size()));
	bootsim::print_report(stderr, result, size);
	if (!opt.dump.empty() && write_dump(board, opt.dump, size) < 0)
		return 2;
	return exit_status(result);
}
