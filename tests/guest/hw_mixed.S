# Routines at fixed addresses for the tests of hand-written code run mixed
# with interpreted code (tests/handwritten): each sits at its own .org so the
# tests' declarations can name it. Loaded at 0x80010000; no start-up code.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:
    b     _start
    nop

# 0x80010100: keeps a0 in s0, calls 0x80010200 with a0 + 1 and returns its
# result plus the kept a0 (a hand-written twin runs this one natively).
    .org 0x100
caller_native:
    addiu $sp, $sp, -24
    sw    $ra, 20($sp)
    sw    $s0, 16($sp)
    move  $s0, $a0
    jal   leaf_interpreted
    addiu $a0, $a0, 1
    addu  $v0, $v0, $s0
    lw    $ra, 20($sp)
    lw    $s0, 16($sp)
    jr    $ra
    addiu $sp, $sp, 24

# 0x80010200: stores a0 at 0x80018000 and returns a0 * 3 (runs interpreted).
    .org 0x200
leaf_interpreted:
    lui   $t0, 0x8001
    ori   $t0, $t0, 0x8000
    sw    $a0, 0($t0)
    sll   $v0, $a0, 1
    jr    $ra
    addu  $v0, $v0, $a0

# 0x80010300: calls 0x80010400 with its a0 and a1, stores the result at
# 0x80018004 and returns it plus 7 (runs interpreted).
    .org 0x300
caller_interpreted:
    addiu $sp, $sp, -24
    sw    $ra, 20($sp)
    sw    $s0, 16($sp)
    move  $s0, $a0
    jal   leaf_a
    move  $a0, $s0
    lui   $t0, 0x8001
    ori   $t0, $t0, 0x8000
    sw    $v0, 4($t0)
    addiu $v0, $v0, 7
    lw    $ra, 20($sp)
    lw    $s0, 16($sp)
    jr    $ra
    addiu $sp, $sp, 24

# 0x80010400, 0x80010500, 0x80010600: the same leaf three times (one
# hand-written twin each): stores a0 at 0x80018010 and the halfword a0 + a1 at
# 0x80018014, returns (a0 XOR 0x55) + a1.
    .macro LEAF
    lui   $t0, 0x8001
    ori   $t0, $t0, 0x8010
    sw    $a0, 0($t0)
    addu  $t1, $a0, $a1
    sh    $t1, 4($t0)
    xori  $t2, $a0, 0x55
    jr    $ra
    addu  $v0, $t2, $a1
    .endm
    .org 0x400
leaf_a:
    LEAF
    .org 0x500
leaf_b:
    LEAF
    .org 0x600
leaf_c:
    LEAF
    .org 0x700
