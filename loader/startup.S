/*
 * The entry of the boot image. The boot monitor jumps here wherever it loaded
 * us (0x80060000 on the board), with its own arguments in a0-a3, which nothing
 * here touches. We put the processor into a known state, move the image to
 * its link address, zero the static words, set up the stack and jump to the
 * main in the copy.
 *
 * Until the final jump this code may run anywhere: it branches only relative
 * to the program counter, and every absolute address it uses is one of the
 * link region. Where the image ends is a word that the image builder fills
 * in, since only it knows how long the carried stream is.
 */
	.set	noreorder
	.set	noat
	.set	mips32r2

	.section .text.startup, "ax"
	.globl	startup
	.type	startup, @function
startup:
	mtc0	$zero, $18		/* WatchLo: no watch point armed */
	mtc0	$zero, $19		/* WatchHi */
	mtc0	$zero, $13		/* Cause */

	/* Kernel mode, not at exception or error level, interrupts off;
	 * CU0 on; everything else as the boot monitor left it. */
	mfc0	$t0, $12
	li	$t1, 0x1000001f
	or	$t0, $t0, $t1
	xori	$t0, $t0, 0x1f
	mtc0	$t0, $12
	ehb

	/* kseg0 cacheable, non-coherent, write-back, write-allocate. */
	mfc0	$t0, $16
	li	$t1, 3
	ins	$t0, $t1, 0, 3
	mtc0	$t0, $16
	nop

	mtc0	$zero, $9		/* Count */
	mtc0	$zero, $11		/* Compare; also clears a pending timer interrupt */
	ehb

	/* Where do we run? ra minus the link address of `here`. */
	bal	here
	nop
here:
	la	$t0, here
	subu	$t1, $ra, $t0		/* t1: displacement */
	la	$t2, loader_image_end
	addu	$t2, $t2, $t1		/* where that word is now */
	lw	$t2, 0($t2)
	addiu	$t3, $t2, 31
	li	$t4, ~31
	and	$t3, $t3, $t4		/* t3: the static words */
	beqz	$t1, zero_statics
	nop

	/* Copy the whole link image, with the gap up to the static words. */
	li	$t4, 0x81800000
	addu	$t5, $t4, $t1
copy:
	lw	$t6, 0($t5)
	addiu	$t5, $t5, 4
	sw	$t6, 0($t4)
	addiu	$t4, $t4, 4
	bne	$t4, $t3, copy
	nop

	/* The copy is code: write it back to memory and drop any stale
	 * instruction line over it. */
	li	$t4, 0x81800000
flush:
	cache	0x15, 0($t4)		/* D: Hit Writeback Invalidate */
	cache	0x10, 0($t4)		/* I: Hit Invalidate */
	addiu	$t4, $t4, 32
	bne	$t4, $t3, flush
	nop
	sync

zero_statics:
	sw	$zero, 0($t3)
	sw	$zero, 4($t3)
	sw	$zero, 8($t3)
	sw	$zero, 12($t3)
	sw	$zero, 16($t3)
	sw	$zero, 20($t3)
	sw	$zero, 24($t3)
	sw	$zero, 28($t3)

	/* Stack above the static words; the top 16 bytes are the first
	 * call's argument save area. */
	addiu	$sp, $t3, 32 + 8192 - 16

	la	$t9, unpack_and_start_kernel
	jr	$t9
	nop
	.size	startup, . - startup

	.align	2
	.globl	loader_image_end
	.type	loader_image_end, @object
loader_image_end:
	.word	0
	.size	loader_image_end, 4
