# A homebrew ROM image: 512 KiB of someone's own code where the console's BIOS
# would be (the test pads this program to that size). Only PC-relative
# branches, so it runs at the reset vector 0xBFC00000 wherever it was linked.
# The reset code sets the bus as the BIOS's reset vector does, but goes on to
# code of its own at ROM offset 0x400, a stretch where the BIOS has no
# routine: Fibonacci numbers into 16 words below the stack pointer, a
# rotate-xor checksum of them by a subroutine, one I/O read, then a jump to 0,
# which ends the run. The words around sp are what the exit trace shows.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $t0, 0x0013
    ori   $t0, $t0, 0x243F
    lui   $at, 0x1F80
    sw    $t0, 0x1010($at)
    ori   $t0, $zero, 0x0B88
    sw    $t0, 0x1060($at)
    b     main
    nop

    .org 0x400
main:
    lui   $sp, 0x801F
    ori   $sp, $sp, 0xFF00
    addiu $s0, $sp, -64
    move  $s1, $zero
    ori   $s2, $zero, 1
    ori   $s3, $zero, 1
fib:
    sll   $t0, $s1, 2
    addu  $t0, $t0, $s0
    sw    $s2, 0($t0)
    addu  $t1, $s2, $s3
    move  $s2, $s3
    move  $s3, $t1
    addiu $s1, $s1, 1
    slti  $t2, $s1, 16
    bnez  $t2, fib
    nop
    move  $a0, $s0
    ori   $a1, $zero, 16
    bal   checksum
    nop
    sw    $v0, 0($sp)
    lui   $at, 0x1F80
    lw    $t0, 0x1814($at)
    lui   $t1, 0x1C00
    and   $t0, $t0, $t1
    sw    $t0, 4($sp)
    ori   $t0, $zero, 0x600D
    sw    $t0, 8($sp)
    jr    $zero
    nop

# a0: the words, a1: their count; v0: the checksum.
checksum:
    move  $v0, $zero
1:
    lw    $t0, 0($a0)
    sll   $t1, $v0, 5
    srl   $t2, $v0, 27
    or    $v0, $t1, $t2
    xor   $v0, $v0, $t0
    addiu $a1, $a1, -1
    bnez  $a1, 1b
    addiu $a0, $a0, 4
    jr    $ra
    nop
