/*
 * The stand-in kernel's entry, its image's first byte. It keeps the four
 * argument words the loader handed over, takes a stack of its own behind its
 * image, and reports.
 */
	.set	noreorder
	.section .text.entry, "ax"
	.globl	kernel_entry
kernel_entry:
	la	$sp, standin_stack_top
	addiu	$sp, $sp, -16
	la	$t9, standin_main
	jalr	$t9
	nop
halt:
	b	halt
	nop
