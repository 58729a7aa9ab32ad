/*
 * The two routines whose register use is the contract: the main, which must
 * hand the boot monitor's a0-a3 to the kernel bit for bit, and the printf
 * entry, whose variable arguments must form one contiguous array of words.
 */
	.set	noreorder
	.set	mips32r2

	.text
/*
 * unpack_and_start_kernel(a0, a1, a2, a3): keeps the four words in its frame
 * while the C++ main unpacks the kernel, then restores them with the
 * callee-saved registers and jumps to the address the main returned. A plain
 * jump: no hazard barrier and no sync after the main's cache loop.
 */
	.globl	unpack_and_start_kernel
	.type	unpack_and_start_kernel, @function
unpack_and_start_kernel:
	addiu	$sp, $sp, -72
	sw	$a0, 16($sp)
	sw	$a1, 20($sp)
	sw	$a2, 24($sp)
	sw	$a3, 28($sp)
	sw	$s0, 32($sp)
	sw	$s1, 36($sp)
	sw	$s2, 40($sp)
	sw	$s3, 44($sp)
	sw	$s4, 48($sp)
	sw	$s5, 52($sp)
	sw	$s6, 56($sp)
	sw	$s7, 60($sp)
	sw	$fp, 64($sp)
	sw	$ra, 68($sp)
	jal	loader_main
	nop
	move	$t9, $v0
	lw	$a0, 16($sp)
	lw	$a1, 20($sp)
	lw	$a2, 24($sp)
	lw	$a3, 28($sp)
	lw	$s0, 32($sp)
	lw	$s1, 36($sp)
	lw	$s2, 40($sp)
	lw	$s3, 44($sp)
	lw	$s4, 48($sp)
	lw	$s5, 52($sp)
	lw	$s6, 56($sp)
	lw	$s7, 60($sp)
	lw	$fp, 64($sp)
	lw	$ra, 68($sp)
	addiu	$sp, $sp, 72
	jr	$t9
	nop
	.size	unpack_and_start_kernel, . - unpack_and_start_kernel

/*
 * loader_printf(format, ...): the caller's argument save area holds a1-a3
 * right below any further arguments, so storing them there makes one array.
 */
	.globl	loader_printf
	.type	loader_printf, @function
loader_printf:
	sw	$a1, 4($sp)
	sw	$a2, 8($sp)
	sw	$a3, 12($sp)
	j	lp_Print
	addiu	$a1, $sp, 4
	.size	loader_printf, . - loader_printf
