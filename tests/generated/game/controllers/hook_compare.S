# The card transfer's hook compare and its 0 result written out instruction
# by instruction from their description (the destination's step in the
# loop branch's delay slot), for the test that holds the hand-written
# routines to them. Byte i stands for game text 0x80099054 + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"

    lui   $t2, 0x800A
    addiu $t2, $t2, -0x6FC0
    lui   $t1, 0x800A
    addiu $t1, $t1, -0x6FB0
loop:
    lw    $v1, 0($t2)
    lw    $t0, 0($v0)
    nop
    bne   $v1, $t0, fail
    addiu $t2, $t2, 4
    bne   $t2, $t1, loop
    addiu $v0, $v0, 4
    jr    $ra
    addiu $v0, $zero, 1

# ---- the 0 result, 0x8009908C ---------------------------------------------------
    .org 0x38
fail:
    jr    $ra
    move  $v0, $zero
