// mkbootimage: puts the boot image together.
//
//   mkbootimage --kernel FILE -o IMAGE   compress a kernel image and wrap it
//   mkbootimage --stream FILE -o IMAGE   wrap a prepared LZMA stream as it is

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "boot_image.h"
#include "file_io.h"
#include "lzma_stream.h"

namespace
{

struct options {
	std::string kernel, stream, output;
};

int usage()
{
	fprintf(stderr, "Usage: mkbootimage (--kernel FILE | --stream FILE) -o IMAGE\n");
	return 2;
}

int parse_options(int argc, char **argv, options &opt)
{
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		// Every option takes a value, so an argument in last place is refused before its name is
		// looked at; this keeps argv[++i] in range.
		if (i + 1 >= argc)
			return usage();
		if (arg == "--kernel")
			opt.kernel = argv[++i];
		else if (arg == "--stream")
			opt.stream = argv[++i];
		else if (arg == "-o")
			opt.output = argv[++i];
		else
			return usage();
	}
	// Equal results mean that both inputs or neither were given, so exactly one of --kernel and
	// --stream must name a file. An empty value counts as not given.
	if (opt.output.empty() || opt.kernel.empty() == opt.stream.empty())
		return usage();
	return 0;
}

int make_stream(const options &opt, std::vector<uint8_t> &stream)
{
	std::vector<uint8_t> input;
	const std::string &path = opt.kernel.empty() ? opt.stream : opt.kernel;
	if (int rc = file_io::read_file(path, input); rc < 0) {
		fprintf(stderr, "Error reading %s: %s\n", path.c_str(), strerror(-rc));
		return 1;
	}
	// A prepared stream goes on unchanged; its length is first limited in build_raw_image.
	if (opt.kernel.empty()) {
		stream = std::move(input);
		return 0;
	}
	if (input.empty() || input.size() > bootimage::max_raw_image) {
		fprintf(stderr, "Kernel image %s must be 1 to %u bytes long\n", path.c_str(), bootimage::max_raw_image);
		return 1;
	}
	if (int rc = bootimage::compress_kernel(input, stream); rc < 0) {
		fprintf(stderr, "Error compressing %s: %s\n", path.c_str(), strerror(-rc));
		return 1;
	}
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	options opt;
	// Wrong usage exits with 2, and the failures further down exit with 1.
	if (int rc = parse_options(argc, argv, opt); rc != 0)
		return rc;

	std::vector<uint8_t> stream, raw;
	if (int rc = make_stream(opt, stream); rc != 0)
		return rc;
	if (bootimage::build_raw_image(stream, raw) < 0) {
		fprintf(stderr, "The boot image would be too long for the loader to move itself\n");
		return 1;
	}
	// Nothing touches the output before this point, so an earlier failure leaves an existing image
	// as it was.
	if (int rc = file_io::write_file(opt.output, bootimage::wrap_elf(raw)); rc < 0) {
		fprintf(stderr, "Error writing %s: %s\n", opt.output.c_str(), strerror(-rc));
		return 1;
	}
	return 0;
}
