// The loader main: banner, stream header, decoder, cache write-back, and the
// address to jump to. Its assembly wrapper, unpack_and_start_kernel, keeps
// the boot monitor's arguments and does the jump.
//
// Two headers are refused that the decoder would take: an unpacked size of
// zero leaves no kernel to start, and one past the output region's limit
// would run the output into the loader itself (or wrap the address space),
// so both halt with a message before anything is written. A stream shorter
// than its own header was read past the image's end; what came from there is
// not a header at all, so it is a data error before any of it is used.

#include "cache.h"
#include "console.h"
#include "lzma_decoder.h"
#include "memory_map.h"
#include "loader_text.h"
#include "platform.h"

extern "C" {
// Filled in by the image builder: the link address of the image's end.
extern const uint32_t loader_image_end;
// Placed by the linker script at the first word boundary behind the texts.
extern const uint8_t loader_stream_start[];
loader_word loader_main();
}

namespace
{

LOADER_TEXT const char banner[] = "\n\nTarsinu kernel loader for AR7XXX/AR9XXX\n";
LOADER_TEXT const char banner_second[] = "Unpacks the kernel image to its load address and starts it\n";
LOADER_TEXT const char bad_properties[] = "Incorrect LZMA stream properties!\n";
LOADER_TEXT const char bad_size[] = "Incorrect kernel image size!\n";
LOADER_TEXT const char decompressing[] = "Decompressing kernel... ";
LOADER_TEXT const char failed[] = "failed, ";
LOADER_TEXT const char data_error[] = "data error!\n";
LOADER_TEXT const char halted[] = "\nSystem halted!\n";
LOADER_TEXT const char done[] = "done!\n";
LOADER_TEXT const char starting[] = "Starting kernel at %08x...\n\n";

constexpr int header_bytes = 13;
constexpr int properties_record = 5;

[[noreturn]] void halt_with(const char *message)
{
	loader_printf(message);
	loader_printf(halted);
	loader_halt();
}

void read_stream_header(loader_statics &s, uint8_t (&record)[properties_record])
{
	for (int i = 0; i < properties_record; i++)
		record[i] = static_cast<uint8_t>(lzma_input_byte());
	uint32_t size = 0;
	for (int i = 0; i < 4; i++)
		size |= lzma_input_byte() << (8 * i);
	s.unpacked_size = size;
	for (int i = properties_record + 4; i < header_bytes; i++)
		lzma_input_byte();
}

} // namespace

loader_statics &loader_state()
{
	return *pointer_of<loader_statics>(memory_map::statics_address(loader_image_end));
}

loader_word loader_main()
{
	loader_statics &s = loader_state();
	loader_printf(banner);
	loader_printf(banner_second);

	s.kernel_address = memory_map::kernel_address;
	s.input_pointer = word_of(loader_stream_start);
	s.input_count = loader_image_end - word_of(loader_stream_start);

	uint8_t record[properties_record];
	read_stream_header(s, record);
	if (static_cast<int32_t>(s.input_count) < 0) {
		loader_printf(decompressing);
		loader_printf(failed);
		halt_with(data_error);
	}
	if (record[0] >= lzma::max_properties)
		halt_with(bad_properties);
	lzma::properties p = lzma::split_properties(record[0]);
	s.lc = p.lc;
	s.lp = p.lp;
	s.pb = p.pb;
	if (s.unpacked_size == 0 || s.unpacked_size > memory_map::max_unpacked_size)
		halt_with(bad_size);

	loader_printf(decompressing);
	uint32_t *probs = pointer_of<uint32_t>(memory_map::probabilities_address(loader_image_end));
	if (lzma_decode_image(&s, probs) != decode_outcome::success) {
		loader_printf(failed);
		halt_with(data_error);
	}
	loader_printf(done);

	flush_output_region(s.kernel_address, s.unpacked_size);
	loader_printf(starting, s.kernel_address);
	return s.kernel_address;
}
