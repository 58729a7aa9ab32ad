// The kernel decoder's speed: our host build against liblzma's decoder on
// the same stream, and, on the emulated board, how many MIPS instructions
// the whole boot spends per unpacked byte. The image is ~15 MiB of this
// machine's shared libraries, taken in name order, so runs are comparable.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <lzma.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "boot_image.h"
#include "loader_image.h"
#include "lzma_decoder.h"
#include "lzma_stream.h"
#include "verdict.h"

namespace
{

// Builds one image and its compressed stream, and measures decoders on that pair. main runs the
// two decoders under Google Benchmark, takes their times from recording_reporter and judges the
// ratio, then has bootsim boot the same stream for an instruction count. The pair lives in data(),
// whose first caller pays for the compression; main's call ahead of the benchmarks keeps that cost
// out of them.
constexpr size_t image_size = 15u << 20;

std::vector<uint8_t> kernel_like_image()
{
	const char *dir = "/usr/lib/x86_64-linux-gnu";
	std::vector<std::string> names;
	if (DIR *d = opendir(dir)) {
		while (dirent *e = readdir(d))
			names.push_back(e->d_name);
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	std::vector<uint8_t> image;
	for (const auto &n : names) {
		std::string path = std::string(dir) + "/" + n;
		struct stat st;
		// lstat does not follow links, so a library reached through several symbolic names is
		// taken once, from its regular file. Searching for ".so" anywhere also accepts versioned
		// names such as libz.so.1.
		if (n.find(".so") == std::string::npos || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
			continue;
		std::ifstream in(path, std::ios::binary);
		image.insert(image.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		if (image.size() >= image_size)
			break;
	}
	// Cuts off the surplus of the last library, or pads with zeros when there was too little to
	// read, so the image is exactly 15728640 bytes either way.
	image.resize(image_size);
	return image;
}

struct fixture {
	std::vector<uint8_t> kernel, stream;
};

fixture &data()
{
	// Initialised once, on the first call. A failed compression exits, so callers never see a
	// fixture without its stream.
	static fixture f = [] {
		fixture x;
		x.kernel = kernel_like_image();
		if (bootimage::compress_kernel(x.kernel, x.stream) < 0) {
			fprintf(stderr, "Error compressing the benchmark image\n");
			exit(1);
		}
		return x;
	}();
	return f;
}

void host_decoder(benchmark::State &state)
{
	fixture &f = data();
	std::vector<uint8_t> out(f.kernel.size());
	// In the LZMA format the first byte packs the three parameters as (pb * 5 + lp) * 9 + lc; the
	// values given to liblzma below, lc 1, lp 2 and pb 2, make 109.
	lzma::properties p = lzma::split_properties(f.stream[0]);
	std::vector<uint32_t> probs(lzma::probability_cells(p.lc, p.lp));
	for (auto _ : state) {
		// Set up anew for each iteration, so no decoder state carries over from the one before.
		loader_statics s{};
		s.input_pointer = word_of(f.stream.data() + bootimage::stream_header_size);
		s.input_count = static_cast<uint32_t>(f.stream.size() - bootimage::stream_header_size);
		s.lc = p.lc, s.lp = p.lp, s.pb = p.pb;
		s.unpacked_size = static_cast<uint32_t>(f.kernel.size());
		s.kernel_address = word_of(out.data());
		if (lzma_decode_image(&s, probs.data()) != decode_outcome::success)
			state.SkipWithError("data error");
		benchmark::DoNotOptimize(out.data());
	}
	// Compared once, outside the timed loop. Each iteration overwrites out, so this checks the
	// last decode.
	if (out != f.kernel)
		state.SkipWithError("wrong output");
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.kernel.size()));
}

void liblzma_decoder(benchmark::State &state)
{
	fixture &f = data();
	std::vector<uint8_t> out(f.kernel.size());
	lzma_options_lzma opt{};
	opt.dict_size = bootimage::stream_dictionary;
	// A raw decoder reads no header, so the parameters and the unpacked size have to be supplied.
	// These three are fixed here and must match what compress_kernel used, whereas host_decoder
	// takes them from the stream.
	opt.lc = 1, opt.lp = 2, opt.pb = 2;
	opt.ext_size_low = static_cast<uint32_t>(f.kernel.size());
	opt.ext_size_high = 0;
	lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
	for (auto _ : state) {
		// The decoder advances both positions, so they start afresh each time, with the input just
		// past the header.
		size_t in_pos = bootimage::stream_header_size, out_pos = 0;
		if (lzma_raw_buffer_decode(filters, nullptr, f.stream.data(), &in_pos, f.stream.size(), out.data(),
		                           &out_pos, out.size()) != LZMA_OK)
			state.SkipWithError("liblzma refused the stream");
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.kernel.size()));
}

BENCHMARK(host_decoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(liblzma_decoder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class recording_reporter : public benchmark::ConsoleReporter
{
      public:
	recording_reporter() : ConsoleReporter(OO_Tabular) {}
	// Keyed by function name. The values are in each benchmark's own unit, milliseconds for both
	// here, so their ratio needs no conversion.
	std::map<std::string, double> seconds;
	void ReportRuns(const std::vector<Run> &runs) override
	{
		// A run that failed leaves no entry, and main then prints no verdict for the decoders.
		for (const auto &r : runs)
			if (!r.error_occurred && r.iterations > 0)
				seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
		ConsoleReporter::ReportRuns(runs);
	}
};

// Boots the same stream on the emulated board and reads bootsim's count.
void report_instructions_per_byte()
{
	fixture &f = data();
	std::vector<uint8_t> raw;
	if (bootimage::build_raw_image(f.stream, raw) < 0)
		return;
	std::vector<uint8_t> elf = bootimage::wrap_elf(raw);
	std::string path = "/tmp/tarsinu-loader-bench.elf";
	// The temporary stream is destroyed at the end of this statement, which closes the file before
	// bootsim opens it.
	std::ofstream(path, std::ios::binary)
	        .write(reinterpret_cast<const char *>(elf.data()), static_cast<std::streamsize>(elf.size()));
	const char *bin = getenv("TARSINU_BIN");
	// The order of the redirections matters: stderr is pointed at the pipe first, then stdout is
	// discarded. Reversed, both would be lost.
	std::string cmd = std::string(bin ? bin : ".") + "/bootsim " + path + " 2>&1 >/dev/null";
	FILE *p = popen(cmd.c_str(), "r");
	unsigned long long instructions = 0;
	char line[256];
	// Lines that do not match leave the count alone. If none matches it stays 0, and the ratio is
	// shown as n/a.
	while (p && fgets(line, sizeof(line), p))
		sscanf(line, "instructions=%llu", &instructions);
	if (p)
		pclose(p);
	remove(path.c_str());
	printf("bootsim: %llu MIPS instructions for %zu unpacked bytes\n", instructions, f.kernel.size());
	bench::print_reported("loader instructions per unpacked byte, in bootsim",
	                      bench::ratio(static_cast<double>(instructions), static_cast<double>(f.kernel.size())),
	                      "");
}

} // namespace

int main(int argc, char **argv)
{
	// ctest's log is no terminal: plain text unless asked otherwise.
	std::vector<char *> args(argv, argv + argc);
	std::string plain = "--benchmark_color=false";
	// Placed before the user's own arguments, so a colour flag given there is parsed later and
	// wins. args keeps a pointer into plain, which must therefore outlive it.
	args.insert(args.begin() + 1, plain.data());
	int count = static_cast<int>(args.size());
	benchmark::Initialize(&count, args.data());
	fixture &f = data();
	printf("image: %zu bytes, stream %zu bytes (ratio %.2f)\n", f.kernel.size(), f.stream.size(),
	       static_cast<double>(f.kernel.size()) / f.stream.size());
	recording_reporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// Times are compared, so lower is better: 125 ms against liblzma's 100 ms gives 1.250, which
	// still meets the target.
	if (reporter.seconds.count("host_decoder") && reporter.seconds.count("liblzma_decoder"))
		bench::print_verdict(
		        "host decoder time / liblzma's",
		        bench::ratio(reporter.seconds["host_decoder"], reporter.seconds["liblzma_decoder"]),
		        bench::bound::at_most, 1.25, "x", 3);
	report_instructions_per_byte();
	bench::print_verdict("loader code and texts", loader_image::stream_offset, bench::bound::at_most, 8192,
	                     " bytes", 0);
	benchmark::Shutdown();
	return 0;
}
