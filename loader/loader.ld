/*
 * The raw loader image: code from startup on, then the texts, then (added by
 * the image builder) the LZMA stream from the next word boundary. The loader
 * has no data and no bss: its static words, stack and probability array lie
 * behind the image, at addresses it derives from loader_image_end.
 */
OUTPUT_ARCH(mips)
ENTRY(startup)

SECTIONS
{
	. = 0x81800000;
	.text : {
		KEEP(*(.text.startup))
		*(.text .text.*)
	}
	.rodata ALIGN(4) : {
		loader_texts_start = .;
		*(.loader_texts)
		loader_texts_end = .;
		*(.rodata .rodata.*)
	}
	. = ALIGN(4);
	loader_stream_start = .;

	.data : { *(.data .data.* .sdata .sdata.*) }
	.bss : { *(.bss .bss.* .sbss .sbss.* COMMON) }

	/DISCARD/ : {
		*(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.comment)
		*(.pdr) *(.note*) *(.eh_frame*) *(.mdebug*) *(.MIPS.options)
	}
}

ASSERT(startup == 0x81800000, "startup must be the image's first byte")
ASSERT(loader_texts_end == ADDR(.rodata) + SIZEOF(.rodata), "constants other than the texts")
ASSERT(SIZEOF(.data) == 0 && SIZEOF(.bss) == 0, "the loader must have no data or bss")
ASSERT(loader_stream_start - 0x81800000 <= 8192, "loader code and texts must stay under 8 KiB")
