// Whole boot images on the emulated board: what the serial console shows,
// the state the kernel starts in, the cache maintenance, and the halts.

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot_harness.h"
#include "lzma_test_encoder.h"

namespace
{

// Console lines end in \n\r, in that order, and the tests compare the whole output, so a change to
// the loader's text must be repeated here.
const std::string banner = "\n\r\n\rTarsinu kernel loader for AR7XXX/AR9XXX\n\r"
                           "Unpacks the kernel image to its load address and starts it\n\r";
const std::string booted = banner + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
const std::string halted = "\n\rSystem halted!\n\r";
const std::string data_error = banner + "Decompressing kernel... failed, data error!\n\r" + halted;
// Bad properties and bad sizes are reported before the "Decompressing" text appears, while data
// errors come after it.
const std::string bad_properties = banner + "Incorrect LZMA stream properties!\n\r" + halted;
const std::string bad_size = banner + "Incorrect kernel image size!\n\r" + halted;

// The room between the two addresses is 0x17a0000, or 24772608 bytes, which is the largest
// unpacked size the loader accepts.
constexpr uint32_t kernel_address = 0x80060000, link_address = 0x81800000;
constexpr uint32_t monitor_status = 0x0040ff17;

// Code-like bytes: repeated words with varying fields, some text.
std::vector<uint8_t> kernel_like(size_t n, uint32_t seed = 1)
{
	// The standard fixes the sequence of mt19937, so the same length and seed give the same bytes
	// on any host.
	std::mt19937 rng(seed);
	std::vector<uint8_t> k;
	const char text[] = "init: mounting root file system\n";
	while (k.size() < n) {
		uint32_t word = 0x27bd0000 | (rng() & 0xff);
		if (rng() % 5 == 0)
			word = rng();
		// Words are stored with the high byte first.
		for (int i = 0; i < 4; i++)
			k.push_back(static_cast<uint8_t>(word >> (24 - 8 * i)));
		if (rng() % 50 == 0)
			k.insert(k.end(), text, text + sizeof(text) - 1);
	}
	// The loop can overshoot by part of a word or of the text, so the excess is cut off; a length
	// of 1 works too.
	k.resize(n);
	return k;
}

// Reads the big-endian word at offset 68 of the image file. The tests take it as the loader's
// length from the link address up, so the image must have been built under this name beforehand.
uint32_t raw_length(const boot_harness &h, const std::string &name)
{
	std::vector<uint8_t> f = h.read(name);
	return uint32_t{f[68]} << 24 | uint32_t{f[69]} << 16 | uint32_t{f[70]} << 8 | f[71];
}

uint32_t statics_of(uint32_t raw)
{
	// Rounds up to a 32-byte cache line. A raw length of 100 gives the link address plus 128; a
	// multiple of 32 stays as it is.
	return (link_address + raw + 31) & ~31u;
}

// Builds a stream of plain literals. The stated size is passed on as given and not counted from
// the text, so a test can make the two disagree.
std::vector<uint8_t> literal_stream(const std::string &text, bool end_marker, uint32_t size, uint8_t props = 0x6d,
                                    uint32_t dictionary = 8u << 20, uint32_t high = 0)
{
	// The LZMA property byte packs three values as (pb * 5 + lp) * 9 + lc. The default 0x6d is
	// 109, which unpacks to lc 1, lp 2 and pb 2.
	lzma_test_encoder e(props % 9, props / 9 % 5, props / 45);
	for (char c : text)
		e.literal(static_cast<uint8_t>(c));
	if (end_marker)
		e.end_marker();
	return lzma_test_stream(props, dictionary, size, high, e.finish());
}

TEST(loader_boot, successful_boot_prints_the_console_text_and_unpacks_the_kernel)
{
	boot_harness h;
	std::vector<uint8_t> kernel = kernel_like(40000);
	std::string image = h.image_from_kernel(kernel);
	tool_run r = h.boot(image, {"--dump", h.path("dump")});
	EXPECT_EQ(0, r.status) << r.err;
	EXPECT_EQ(booted, r.out);
	EXPECT_EQ("handover", r.report["outcome"]);
	EXPECT_EQ(kernel, h.read("dump"));
}

TEST(loader_boot, kernel_starts_with_the_monitors_arguments_and_a_known_state)
{
	boot_harness h;
	std::string image = h.image_from_kernel(kernel_like(3000));
	uint32_t raw = raw_length(h, "image.elf");
	std::mt19937 rng(42);
	for (int round = 0; round < 3; round++) {
		uint32_t a[4];
		for (uint32_t &v : a)
			v = static_cast<uint32_t>(rng());
		// One round swaps the random words for edge values: nearly all ones, zero, all ones, and
		// the top bit alone.
		if (round == 1)
			a[0] = 0xfffffffe, a[1] = 0, a[2] = 0xffffffff, a[3] = 0x80000000;
		std::vector<std::string> args;
		for (int i = 0; i < 4; i++)
			args.insert(args.end(), {"--a" + std::to_string(i), std::to_string(a[i])});
		tool_run r = h.boot(image, args);
		ASSERT_EQ(0, r.status) << r.err;
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(a[i], hex_value(r.report["a" + std::to_string(i)])) << i;
		EXPECT_EQ(kernel_address, hex_value(r.report["pc"]));
		// For 0x0040ff17 this gives 0x1040ff00: bit 28 is set, the low five bits are cleared and
		// the rest is kept.
		EXPECT_EQ((monitor_status | 0x10000000) & ~0x1fu, hex_value(r.report["status"]));
		EXPECT_EQ("3", r.report["config_k0"]);
		EXPECT_EQ(0u, hex_value(r.report["cause"]));
		EXPECT_EQ(0u, hex_value(r.report["watchlo"]));
		EXPECT_EQ(0u, hex_value(r.report["watchhi"]));
		// The stack top depends on the image length. With a raw length of 100 the statics start at
		// 0x81800080, and adding 32 + 8192 - 16 = 8208 gives 0x81802090.
		EXPECT_EQ(statics_of(raw) + 32 + 8192 - 16, hex_value(r.report["sp"]));
	}
}

TEST(loader_boot, flushes_exactly_the_lines_of_the_unpacked_size)
{
	boot_harness h;
	// The sizes lie on and around the 32-byte line limits, where a rounding mistake would flush
	// one line too many or too few.
	for (uint32_t size : {1u, 31u, 32u, 33u, 96u, 4097u}) {
		std::string image = h.image_from_kernel(kernel_like(size, size));
		uint32_t raw = raw_length(h, "image.elf");
		tool_run r = h.boot(image);
		ASSERT_EQ(0, r.status) << r.err;
		// Counts from the line of the first byte to the line of the last. Size 32 gives one line
		// and size 33 gives two; with two cache operations on a line, that makes 2 and 4.
		uint32_t lines = ((kernel_address + size - 1) / 32) - kernel_address / 32 + 1;
		EXPECT_EQ(std::to_string(2 * lines), r.report["cache_output_ops"]) << size;
		EXPECT_EQ(kernel_address, hex_value(r.report["cache_output_first"])) << size;
		// For size 33 the last line is 0x80060020.
		EXPECT_EQ((kernel_address + size - 1) & ~31u, hex_value(r.report["cache_output_last"])) << size;
		EXPECT_EQ("0x15,0x10", r.report["cache_output_codes"]);
		// The single SYNC of the whole boot belongs to the start-up copy, so none follows this
		// flush.
		EXPECT_EQ("no", r.report["cache_output_sync_after"]);

		// The start-up copy: every line up to the static words, then a SYNC.
		uint32_t copied = statics_of(raw) - link_address;
		EXPECT_EQ(std::to_string(2 * copied / 32), r.report["cache_link_ops"]) << size;
		EXPECT_EQ(link_address, hex_value(r.report["cache_link_first"]));
		// The last line copied is the one just below the static words.
		EXPECT_EQ(statics_of(raw) - 32, hex_value(r.report["cache_link_last"]));
		EXPECT_EQ("0x15,0x10", r.report["cache_link_codes"]);
		EXPECT_EQ("yes", r.report["cache_link_sync_after"]);
		EXPECT_EQ("1", r.report["syncs"]);
	}
}

TEST(loader_boot, entered_at_the_link_address_copies_nothing)
{
	boot_harness h;
	std::vector<uint8_t> kernel = kernel_like(5000);
	std::string image = h.image_from_kernel(kernel);
	uint32_t raw = raw_length(h, "image.elf");
	tool_run r = h.boot(image, {"--at-link", "--a2", "77", "--dump", h.path("dump")});
	ASSERT_EQ(0, r.status) << r.err;
	EXPECT_EQ(booted, r.out);
	// With nothing copied there are no lines to write back, and so no SYNC either. The stack still
	// ends up where it does after a copying start.
	EXPECT_EQ("0", r.report["cache_link_ops"]);
	EXPECT_EQ("0", r.report["syncs"]);
	EXPECT_EQ(kernel, h.read("dump"));
	EXPECT_EQ(77u, hex_value(r.report["a2"]));
	EXPECT_EQ(statics_of(raw) + 32 + 8192 - 16, hex_value(r.report["sp"]));
}

// console holds the complete expected output, not just the error line.
struct halt_case {
	const char *name;
	std::vector<uint8_t> stream;
	std::string console;
};

TEST(loader_boot, bad_streams_halt_with_their_message)
{
	std::vector<uint8_t> good = literal_stream("kernel", false, 6);
	// Without its last byte the stream runs out of input before the six stated bytes are decoded.
	std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
	// The two size cases probe the limit from both sides of an overflow. One byte more than the
	// region holds is refused, and 0xffffffff added to 0x80060000 wraps to 0x8005ffff, which a
	// plain comparison of end addresses would let through.
	const halt_case cases[] = {
	        {"properties 225", literal_stream("k", false, 1, 225 - 45), bad_properties},
	        {"properties 255", literal_stream("k", false, 1, 255 - 45 * 2), bad_properties},
	        {"truncated data", truncated, data_error},
	        {"rep as the first symbol", {}, data_error},
	        {"shorter than its header", {0x6d, 0, 0, 0x80}, data_error},
	        {"empty stream", {}, data_error},
	        {"unpacked size 0", literal_stream("", false, 0), bad_size},
	        {"size past the link address", literal_stream("k", false, link_address - kernel_address + 1), bad_size},
	        {"size wrapping the address space", literal_stream("k", false, 0xffffffff), bad_size},
	};
	boot_harness h;
	for (const auto &c : cases) {
		std::vector<uint8_t> stream = c.stream;
		// The largest valid property byte is (4 * 5 + 4) * 9 + 8 = 224. The encoder is therefore
		// given 180 or 165, which it can handle, and the first stream byte is overwritten
		// afterwards.
		if (std::string(c.name) == "properties 225" || std::string(c.name) == "properties 255")
			stream[0] = std::string(c.name) == "properties 225" ? 225 : 255;
		// A repeat copies from earlier output, and at the first symbol there is none, so the
		// decoder must report a data error.
		if (std::string(c.name) == "rep as the first symbol") {
			lzma_test_encoder e;
			e.rep(1, 2);
			stream = lzma_test_stream(0x6d, 1 << 23, 2, 0, e.finish());
		}
		tool_run r = h.boot(h.image_from_stream(stream), {"--dump", h.path("dump")});
		EXPECT_EQ(3, r.status) << c.name << "\n" << r.err;
		EXPECT_EQ(c.console, r.out) << c.name;
		EXPECT_EQ("halt", r.report["outcome"]) << c.name;
		// The halt comes before the flush, so no output line may have been touched.
		EXPECT_EQ("0", r.report["cache_output_ops"]) << c.name;
	}
}

TEST(loader_boot, header_fields_the_loader_ignores_change_nothing)
{
	boot_harness h;
	// The dictionary size and the upper half of the unpacked size take extreme values and must
	// have no effect. The property bytes 0 and 224 are the two ends of the valid range.
	const std::vector<uint8_t> streams[] = {
	        literal_stream("abcdefgh", false, 8, 0x6d, 0xffffffff, 0x12345678),
	        literal_stream("abcdefgh", false, 8, 0, 0, 0),
	        literal_stream("abcdefgh", false, 8, 224, 1, 0xffffffff),
	};
	for (const auto &s : streams) {
		tool_run r = h.boot(h.image_from_stream(s), {"--dump", h.path("dump")});
		EXPECT_EQ(0, r.status) << r.err;
		EXPECT_EQ(booted, r.out);
		std::vector<uint8_t> dump = h.read("dump");
		EXPECT_EQ("abcdefgh", std::string(dump.begin(), dump.end()));
	}
}

TEST(loader_boot, end_marker_before_the_size_still_flushes_the_stated_size)
{
	boot_harness h;
	// The largest size the output region holds: the flush must stop at its
	// last line, right below the loader.
	uint32_t size = link_address - kernel_address;
	// Only five bytes are decoded before the end marker, while the header states 24772608.
	tool_run r = h.boot(h.image_from_stream(literal_stream("early", true, size)));
	EXPECT_EQ(0, r.status) << r.err;
	EXPECT_EQ(booted, r.out);
	EXPECT_EQ(link_address - 32, hex_value(r.report["cache_output_last"]));
	// The flush follows the stated size: 774144 lines, two operations for each, 1548288 in all.
	EXPECT_EQ(std::to_string(2 * size / 32), r.report["cache_output_ops"]);
}

TEST(loader_boot, step_limit_stops_the_boot)
{
	boot_harness h;
	// A thousand instructions are far too few to unpack 20000 bytes, so the limit strikes before
	// the handover.
	tool_run r = h.boot(h.image_from_kernel(kernel_like(20000)), {"--max-steps", "1000"});
	EXPECT_EQ(4, r.status);
	EXPECT_EQ("limit", r.report["outcome"]);
	EXPECT_EQ("1000", r.report["instructions"]);
}

// The common reflected CRC-32, worked out bit by bit without a table. Empty input gives 0.
uint32_t crc32(const std::vector<uint8_t> &bytes)
{
	uint32_t crc = 0xffffffff;
	for (uint8_t b : bytes) {
		crc ^= b;
		// Subtracting the low bit from 0 gives all ones or zero, so the polynomial is applied only
		// when that bit was 1.
		for (int i = 0; i < 8; i++)
			crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
	}
	return ~crc;
}

TEST(loader_boot, stand_in_kernel_reports_its_arguments_and_checksum)
{
	boot_harness h;
	// These files must have been built already, in a boot directory beside the tools; the fallback
	// matches the harness's own.
	std::string boot_dir = std::string(getenv("TARSINU_BIN") ? getenv("TARSINU_BIN") : ".") + "/../boot";
	// The run goes on into the kernel after the handover. The kernel's own halt is reported as
	// kernel_outcome, apart from the exit status, which stays 0.
	tool_run k = h.run("bootsim", {boot_dir + "/tarsinu.elf", "--run-kernel", "--a0", "0xfffffffe", "--a1", "0x1",
	                               "--a2", "0xcafe", "--a3", "0x80000000"});
	ASSERT_EQ(0, k.status) << k.err;
	std::ifstream in(boot_dir + "/standin-kernel.bin", std::ios::binary);
	std::vector<uint8_t> kernel((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	char line[160];
	// The checksum here comes from the kernel file, while the printed one comes from the running
	// kernel. A match shows that the bytes came through packing and unpacking unchanged.
	snprintf(line, sizeof(line),
	         "Tarsinu stand-in kernel: a0=fffffffe a1=00000001 a2=0000cafe a3=80000000 crc32=%08x size=%zu\n\r",
	         crc32(kernel), kernel.size());
	EXPECT_EQ(booted + line, k.out);
	EXPECT_EQ("halt", k.report["kernel_outcome"]);
}

} // namespace
