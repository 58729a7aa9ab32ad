/* The stand-in kernel's image: linked at the kernel address, entry first. */
OUTPUT_ARCH(mips)
ENTRY(kernel_entry)

SECTIONS
{
	. = 0x80060000;
	standin_image_start = .;
	.text : {
		KEEP(*(.text.entry))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.* .sdata .sdata.*) }
	. = ALIGN(4);
	standin_image_end = .;
	.bss (NOLOAD) : { *(.bss .bss.* .sbss .sbss.* COMMON) }
	. = ALIGN(16) + 8192;
	standin_stack_top = .;

	/DISCARD/ : {
		*(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.comment)
		*(.pdr) *(.note*) *(.eh_frame*) *(.mdebug*) *(.MIPS.options)
	}
}

ASSERT(kernel_entry == 0x80060000, "the entry must be the image's first byte")
ASSERT(SIZEOF(.bss) == 0, "nothing zeroes a bss for the stand-in kernel")
