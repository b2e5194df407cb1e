# Routines at fixed addresses for the tests of save states across accepted
# sets of hand-written code (tests/handwritten): a loop that calls a leaf and
# spins in an inner loop, and the leaf, each with a hand-written twin timed
# instruction by instruction (their addresses differ from the other twins of
# the test binary). Loaded at 0x80010000; no start-up code.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:
    b     _start
    nop

# 0x80010900: sum_calls(a0 = n, a1 = sum's address): for n down to 1, adds
# leaf(n) to the word at a1 and spins leaf(n) passes; a frame keeps ra, s0, s1.
# The outer loop head 0x80010918 is a named label; the call returns at
# 0x80010920; the inner loop head 0x80010934 has no name.
    .org 0x900
sum_calls:
    addiu $sp, $sp, -32
    sw    $ra, 28($sp)
    sw    $s1, 24($sp)
    sw    $s0, 20($sp)
    move  $s0, $a0
    move  $s1, $a1
outer:
    jal   leaf
    move  $a0, $s0
    lw    $t0, 0($s1)
    nop
    addu  $t0, $t0, $v0
    sw    $t0, 0($s1)
    move  $t1, $v0
inner:
    addiu $t1, $t1, -1
    bne   $t1, $zero, inner
    nop
    addiu $s0, $s0, -1
    bne   $s0, $zero, outer
    nop
    lw    $ra, 28($sp)
    lw    $s1, 24($sp)
    lw    $s0, 20($sp)
    jr    $ra
    addiu $sp, $sp, 32

# 0x80010A00: leaf(a0): stores a0 at 0x80018000 and returns a0 * 3.
    .org 0xA00
leaf:
    lui   $t0, 0x8001
    ori   $t0, $t0, 0x8000
    sw    $a0, 0($t0)
    sll   $v0, $a0, 1
    jr    $ra
    addu  $v0, $v0, $a0
    .org 0xA20
