# Division edge cases, unaligned copies and linked calls in hand-written
# R3000 code; results at 0x801F0000 (GUEST_OUT), main returns a marker.
    .set noreorder
    .set noat
    .text
    .globl main
main:
    lui   $t9, 0x801F              # results
    # DIV by zero, negative dividend: LO = 1, HI = dividend
    li    $t0, -5
    div   $zero, $t0, $zero
    mflo  $t1
    mfhi  $t2
    sw    $t1, 0($t9)
    sw    $t2, 4($t9)
    # DIV by zero, positive dividend: LO = -1
    li    $t0, 5
    div   $zero, $t0, $zero
    mflo  $t1
    sw    $t1, 8($t9)
    # DIV overflow: 0x80000000 / -1 -> LO 0x80000000, HI 0
    lui   $t0, 0x8000
    li    $t3, -1
    div   $zero, $t0, $t3
    mflo  $t1
    mfhi  $t2
    sw    $t1, 12($t9)
    sw    $t2, 16($t9)
    # DIVU by zero: LO all ones, HI dividend
    li    $t0, 1234
    divu  $zero, $t0, $zero
    mflo  $t1
    mfhi  $t2
    sw    $t1, 20($t9)
    sw    $t2, 24($t9)
    # Unaligned word copy with LWL/LWR and SWL/SWR
    la    $t4, src
    lwl   $t5, 4($t4)
    lwr   $t5, 1($t4)
    sw    $t5, 28($t9)
    swl   $t5, 35($t9)
    swr   $t5, 32($t9)
    # A call through JALR and back; BLTZAL links even when not taken
    move  $s0, $ra
    la    $t6, leaf
    jalr  $t6
    li    $a0, 41                  # delay slot: runs before the callee
    sw    $v0, 36($t9)
    li    $t0, 1
    bltzal $t0, 1f
    nop
1:  move  $t7, $ra
    la    $t8, 1b
    subu  $t7, $t7, $t8
    sw    $t7, 40($t9)             # 0: linked to the word after the slot
    move  $ra, $s0
    lui   $v0, 0x600D
    jr    $ra
    ori   $v0, $v0, 0xF00D

leaf:
    jr    $ra
    addiu $v0, $a0, 1

    .data
src:
    .byte 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17
