# The card frame's ROM leaves at their ROM addresses, instruction by
# instruction as their documentation gives them step by step: the frame
# checksum's setter and test and the two write-back predicates. Byte i
# stands for ROM 0xBFC0039C + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:

# ---- checksum set, ROM 0xBFC0039C -------------------------------------------------
    or    $v0, $zero, $zero
    or    $v1, $zero, $zero
    addiu $a1, $zero, 127
set_loop:                           # 0xBFC003A8
    addu  $a2, $a0, $v0
    lbu   $a2, 0($a2)
    addiu $v0, $v0, 1
    bne   $v0, $a1, set_loop
    xor   $v1, $v1, $a2
    jr    $ra                       # 0xBFC003BC
    sb    $v1, 127($a0)

# ---- checksum test, ROM 0xBFC003C4 ------------------------------------------------
    or    $v1, $zero, $zero
    or    $a1, $zero, $zero
    addiu $v0, $zero, 127
test_loop:                          # 0xBFC003D0
    addu  $a2, $a0, $v1
    lbu   $a2, 0($a2)
    addiu $v1, $v1, 1
    bne   $v1, $v0, test_loop
    xor   $a1, $a1, $a2
    lbu   $v0, 127($a0)             # 0xBFC003E4
    nop
    xor   $v0, $v0, $a1
    jr    $ra
    sltiu $v0, $v0, 1

# ---- predicates, ROM 0xBFC00514 and 0xBFC00520 -------------------------------------
    .org 0x514 - 0x39C
    xori  $v0, $a0, 0x52
    jr    $ra
    sltu  $v0, $zero, $v0
    xori  $v0, $a0, 0x51
    jr    $ra
    sltu  $v0, $zero, $v0
