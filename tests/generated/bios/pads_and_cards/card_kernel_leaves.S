# The pad and card service's small kernel routines at their RAM addresses,
# instruction by instruction as their documentation gives them step by step,
# for the tests that compare the interpreter running them with the
# hand-written functions: the SIO0 delay loop, the card status query and
# idle wait, and the test routines of the card and vertical-blank records.
# Byte i stands for kernel RAM 0x2B20 + i (ROM 0x1E4D4 + 0x2B20 - 0x500 + i).
# Jumps name their RAM targets with the KSEG0 bit set, which the
# instruction's 26-bit field drops.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:

# ---- delay loop, RAM 0x2B20 ----------------------------------------------------
delay:
    sw    $a0, 0($sp)
    lw    $v0, 0($sp)
    lw    $v1, 0($sp)
    nop
    addiu $v1, $v1, -1
    beq   $v0, $zero, delay_done
    sw    $v1, 0($sp)
delay_loop:                         # 0x2B3C
    lw    $v0, 0($sp)
    lw    $v1, 0($sp)
    nop
    addiu $v1, $v1, -1
    bne   $v0, $zero, delay_loop
    sw    $v1, 0($sp)
delay_done:                         # 0x2B54
    jr    $ra
    nop

# ---- status query, RAM 0x350C ---------------------------------------------------
    .org 0x350C - 0x2B20
    lui   $v0, 0
    addiu $v0, $v0, 0x4C4C
    addu  $v0, $v0, $a0
    lbu   $v0, 0($v0)
    jr    $ra
    nop

# ---- wait for idle, RAM 0x3524 --------------------------------------------------
    lui   $v0, 0
    addiu $v0, $v0, 0x4C4C
    addu  $a0, $a0, $v0
wait_poll:                          # 0x3530
    lbu   $v0, 0($a0)
    nop
    andi  $v1, $v0, 1
    beq   $v1, $zero, wait_again
    nop
    jr    $ra                       # 0x3544
    nop
wait_again:                         # 0x354C
    j     0x80003530
    nop

# ---- card record test, RAM 0x36D8 -------------------------------------------------
    .org 0x36D8 - 0x2B20
    lui   $v1, 0xBF80
    lw    $v0, 0x1074($v1)
    nop
    andi  $v0, $v0, 0x80
    beq   $v0, $zero, card_test_no
    nop
    lw    $v0, 0x1070($v1)          # 0x36F0
    nop
    andi  $v0, $v0, 0x80
    beq   $v0, $zero, card_test_no
    nop
    lw    $v0, 0x4C40($zero)        # 0x3704
    nop
    jr    $ra
    sltiu $v0, $v0, 1
card_test_no:                       # 0x3714
    jr    $ra
    nop

# ---- vertical-blank record test, RAM 0x371C -----------------------------------------
    lui   $v1, 0xBF80
    lw    $v0, 0x1074($v1)
    nop
    andi  $v0, $v0, 1
    beq   $v0, $zero, vblank_test_done
    nop
    lw    $v0, 0x1070($v1)          # 0x3734
    nop
    andi  $v0, $v0, 1
vblank_test_done:                   # 0x3740
    jr    $ra
    nop
