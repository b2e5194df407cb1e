// One construct after another, each leaving its results in the results area
// (s7 walks it), for the compiled-versus-interpreted comparison.
    .set noreorder
    .set noat
    .text
    .globl main

#define OUT(r) sw r, 0($s7); addiu $s7, $s7, 4

main:
    addiu $sp, $sp, -32
    sw    $ra, 28($sp)
    lui   $s7, 0x801F
    li    $t0, 0x80001234
    li    $t1, 0x7FFF00FF
    li    $t2, -5
    li    $t3, 37
// Three-register ALU forms
    add   $v0, $t0, $t1
    OUT($v0)
    addu  $v0, $t0, $t2
    OUT($v0)
    sub   $v0, $t0, $t1
    OUT($v0)
    subu  $v0, $t2, $t3
    OUT($v0)
    and   $v0, $t0, $t1
    OUT($v0)
    or    $v0, $t0, $t1
    OUT($v0)
    xor   $v0, $t0, $t1
    OUT($v0)
    nor   $v0, $t0, $t1
    OUT($v0)
    slt   $v0, $t2, $t3
    OUT($v0)
    slt   $v0, $t3, $t2
    OUT($v0)
    sltu  $v0, $t2, $t3
    OUT($v0)
    sltu  $v0, $t3, $t2
    OUT($v0)
// Shifts
    sll   $v0, $t0, 7
    OUT($v0)
    srl   $v0, $t0, 7
    OUT($v0)
    sra   $v0, $t0, 7
    OUT($v0)
    sllv  $v0, $t0, $t3
    OUT($v0)
    srlv  $v0, $t0, $t3
    OUT($v0)
    srav  $v0, $t0, $t3
    OUT($v0)
    sra   $v0, $t0, 31
    OUT($v0)
// Immediate forms
    addi  $v0, $t0, -100
    OUT($v0)
    addiu $v0, $t1, 0x7FFF
    OUT($v0)
    slti  $v0, $t2, -4
    OUT($v0)
    slti  $v0, $t2, -6
    OUT($v0)
    sltiu $v0, $t3, -1
    OUT($v0)
    sltiu $v0, $t2, 40
    OUT($v0)
    andi  $v0, $t0, 0xF0F0
    OUT($v0)
    ori   $v0, $t0, 0xF0F0
    OUT($v0)
    xori  $v0, $t0, 0xFFFF
    OUT($v0)
    lui   $v0, 0xABCD
    OUT($v0)
    addu  $zero, $t0, $t1     # writes to r0 vanish
    OUT($zero)
// Loads and stores of every width
    la    $a0, data
    lb    $v0, 3($a0)
    OUT($v0)
    lbu   $v0, 3($a0)
    OUT($v0)
    lh    $v0, 2($a0)
    OUT($v0)
    lhu   $v0, 2($a0)
    OUT($v0)
    lw    $v0, 4($a0)
    OUT($v0)
    la    $a1, scratch
    sb    $t0, 0($a1)
    sh    $t1, 2($a1)
    sw    $t2, 4($a1)
    lw    $v0, 0($a1)
    OUT($v0)
// LWL/LWR at every offset
    .irp off, 0, 1, 2, 3
    move  $v0, $t1
    lwl   $v0, \off($a0)
    OUT($v0)
    move  $v0, $t1
    lwr   $v0, \off($a0)
    OUT($v0)
    move  $v0, $t1
    lwl   $v0, \off+3($a0)
    lwr   $v0, \off($a0)
    OUT($v0)
    .endr
// SWL/SWR at every offset
    .irp off, 0, 1, 2, 3
    sw    $zero, 8($a1)
    sw    $zero, 12($a1)
    swl   $t0, \off+8($a1)
    lw    $v0, 8($a1)
    OUT($v0)
    swr   $t0, \off+8($a1)
    lw    $v0, 8($a1)
    OUT($v0)
    swl   $t1, \off+11($a1)
    swr   $t1, \off+8($a1)
    lw    $v0, 8($a1)
    OUT($v0)
    lw    $v0, 12($a1)
    OUT($v0)
    .endr
// A load used in its delay slot (the value is visible at once here)
    lw    $v0, 4($a0)
    addu  $v1, $v0, $v0
    OUT($v1)
    lw    $v0, 0($a0)
    lw    $v0, 4($a0)
    OUT($v0)
// MULT/DIV with MFHI/MFLO at distances 0 to 15
    .irp d, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    mult  $t0, $t1
    .rept \d
    nop
    .endr
    mflo  $v0
    mfhi  $v1
    OUT($v0)
    OUT($v1)
    divu  $zero, $t0, $t3
    .rept \d
    addiu $v0, $v0, 1
    .endr
    mfhi  $v0
    mflo  $v1
    OUT($v0)
    OUT($v1)
    .endr
    multu $t0, $t1
    mfhi  $v0
    OUT($v0)
    div   $zero, $t0, $t2
    mflo  $v0
    OUT($v0)
    mfhi  $v0
    OUT($v0)
    div   $zero, $t0, $zero
    mflo  $v0
    OUT($v0)
    mfhi  $v0
    OUT($v0)
    divu  $zero, $t0, $zero
    mflo  $v0
    OUT($v0)
    li    $v1, -1
    lui   $v0, 0x8000
    div   $zero, $v0, $v1
    mflo  $v0
    OUT($v0)
    mthi  $t3
    mtlo  $t2
    mfhi  $v0
    mflo  $v1
    OUT($v0)
    OUT($v1)
// Every branch kind, taken and not taken
    .macro BR insn, a, b, tag
    li    $v0, \tag
    \insn \a, \b, 1f
    addiu $v0, $v0, 0x100      # delay slot always runs
    addiu $v0, $v0, 0x1000     # only when not taken
1:  OUT($v0)
    .endm
    .macro BRZ insn, a, tag
    li    $v0, \tag
    \insn \a, 1f
    addiu $v0, $v0, 0x100
    addiu $v0, $v0, 0x1000
1:  OUT($v0)
    .endm
    BR beq, $t0, $t0, 1
    BR beq, $t0, $t1, 2
    BR bne, $t0, $t1, 3
    BR bne, $t0, $t0, 4
    BRZ blez, $t2, 5
    BRZ blez, $t3, 6
    BRZ blez, $zero, 7
    BRZ bgtz, $t3, 8
    BRZ bgtz, $t2, 9
    BRZ bgtz, $zero, 10
    BRZ bltz, $t2, 11
    BRZ bltz, $t3, 12
    BRZ bltz, $zero, 13
    BRZ bgez, $t3, 14
    BRZ bgez, $t2, 15
    BRZ bgez, $zero, 16
    BRZ bltzal, $t2, 17
    OUT($ra)
    BRZ bltzal, $t3, 18
    OUT($ra)
    BRZ bgezal, $t3, 19
    OUT($ra)
    BRZ bgezal, $t2, 20
    OUT($ra)
// A branch whose delay slot changes the compared register
    li    $v0, 5
    bne   $v0, $zero, 2f
    move  $v0, $zero
    li    $v0, 0x99
2:  OUT($v0)
// JAL and JALR, with the link visible in the callee
    jal   leaf
    li    $a0, 21
    OUT($v0)
    la    $t9, leaf
    jalr  $t9
    li    $a0, 22
    OUT($v0)
    la    $t9, leaf_s0
    jalr  $s0, $t9
    li    $a0, 23
    OUT($v0)
    OUT($s0)
// A computed jump through a table
    li    $s1, 0
    li    $s2, 0
3:  sll   $t4, $s1, 2
    lui   $t5, %hi(jtab)
    addu  $t5, $t5, $t4
    lw    $t5, %lo(jtab)($t5)
    nop
    jr    $t5
    nop
case0: b 4f
    addiu $s2, $s2, 3
case1: b 4f
    sll   $s2, $s2, 2
case2: b 4f
    xori  $s2, $s2, 0x55
case3: addiu $s2, $s2, -7
4:  addiu $s1, $s1, 1
    sltiu $t4, $s1, 4
    bnez  $t4, 3b
    nop
    OUT($s2)
// A loop that crosses a 16-byte line
    .align 4
    nop
    nop
    li    $v0, 0
    li    $v1, 50
5:  addiu $v0, $v0, 3
    xori  $v0, $v0, 0x11
    addiu $v1, $v1, -1
    bnez  $v1, 5b
    nop
    OUT($v0)
// COP0 moves
    mfc0  $v0, $12
    OUT($v0)
    li    $v1, 0x40000000
    mtc0  $v1, $14
    nop
    mfc0  $v0, $14
    addu  $v0, $v0, $v0        # used right after the move
    OUT($v0)
    li    $v1, 0x300
    mtc0  $v1, $13
    mfc0  $v0, $13
    OUT($v0)
    mtc0  $zero, $13
// SYSCALL: enter and leave a critical section
    li    $a0, 1
    syscall 0
    OUT($v0)
    li    $a0, 2
    syscall 0
    OUT($v0)
    mfc0  $v0, $12
    OUT($v0)
    lw    $ra, 28($sp)
    addiu $sp, $sp, 32
    jr    $ra
    move  $v0, $s7

leaf:
    addu  $v0, $a0, $ra
    jr    $ra
    sll   $v0, $v0, 1

leaf_s0:
    addu  $v0, $a0, $s0
    jr    $s0
    sll   $v0, $v0, 1

    .section .rodata
    .align 2
jtab: .word case0, case1, case2, case3
    .data
    .align 2
data: .word 0x8899AABB, 0xCCDDEEFF, 0x11223344
    .bss
    .align 2
scratch: .space 64
