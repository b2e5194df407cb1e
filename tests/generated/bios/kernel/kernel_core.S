# Kernel routines at their RAM addresses, instruction by instruction as the
# kernel's documentation lists them, for the tests that compare the
# interpreter running them with the hand-written functions. Byte i of the
# output stands for kernel RAM 0x500 + i (ROM 0x1E4D4 + i): the tests place
# the words into a synthetic ROM and the harness copies them to RAM 0x500 as
# the boot does. Jumps and calls name their RAM targets with the KSEG0 bit
# set, which the instruction's 26-bit field drops.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:

# ---- memory fill, RAM 0x540 ---------------------------------------------------
    .org 0x540 - 0x500
fill:
    beq   $a2, $zero, fill_done
    or    $v0, $a0, $zero
    sltiu $v1, $a2, 0x20
    beq   $v1, $zero, fill_words
    or    $t0, $a1, $zero
    addu  $a2, $a0, $a2
    addiu $a2, $a2, -1
fill_bytes:
    sb    $a1, 0($a0)
    bne   $a0, $a2, fill_bytes
    addiu $a0, $a0, 1
    jr    $ra
fill_words:
    sll   $t0, $t0, 8
    or    $t0, $t0, $a1
    or    $a1, $t0, $zero
    sll   $t0, $t0, 16
    or    $a1, $a1, $t0
    andi  $v1, $a0, 3
    lui   $t1, 0
    addiu $t1, $t1, 0x5A8
    sll   $t2, $v1, 2
    subu  $a2, $a2, $v1
    addu  $t2, $t1, $t2
    lw    $t1, 0($t2)
    srl   $t0, $a2, 8
    jr    $t1
    andi  $t1, $a2, 0xFF
# The alignment table (the image's data; the tests' choice: misalignment 0
# stores no leading byte, 1 three, 2 two, 3 one).
    .word 0x5D0, 0x5B8, 0x5C0, 0x5C8
    sb    $a1, 0($a0)
    addiu $a0, $a0, 1
    sb    $a1, 0($a0)
    addiu $a0, $a0, 1
    sb    $a1, 0($a0)
    addiu $a0, $a0, 1
    beq   $t0, $zero, fill_rest
fill_block:
    addiu $t0, $t0, -1
    .set off, 0
    .rept 64
    sw    $a1, off($a0)
    .set off, off + 4
    .endr
    bne   $t0, $zero, fill_block
    addiu $a0, $a0, 0x100
fill_rest:
    beq   $t1, $zero, fill_done
    addu  $a2, $a0, $t1
    b     fill_bytes
    addiu $a2, $a2, -1
fill_done:
    jr    $ra
    nop

# ---- interrupt handler chain: enqueue, RAM 0x1EB8 ------------------------------
    .org 0x1EB8 - 0x500
enqueue:
    lui   $v0, 0
    lw    $v0, 0x100($v0)
    sll   $a0, $a0, 3
    addu  $v0, $v0, $a0
    lw    $v1, 0($v0)
    sw    $a1, 0($v0)
    sw    $v1, 0($a1)
    jr    $ra
    move  $v0, $zero

# ---- system-call handler and its installer, RAM 0x1F6C-0x2087 ------------------
    .org 0x1F6C - 0x500
syscall_handler:
    lui   $v0, 0
    lw    $a0, 0x108($v0)
    nop
    lw    $v0, 0($a0)
    nop
    lw    $v1, 0x98($v0)
    nop
    andi  $v1, $v1, 0x3C
    beq   $v1, $zero, sc_irq
    nop
    addiu $sp, $sp, -24
    addiu $a1, $zero, 0x20
    bne   $v1, $a1, sc_other
    sw    $ra, 20($sp)
    lw    $v1, 0x88($v0)
    addiu $a1, $zero, 2
    addiu $v1, $v1, 4
    sw    $v1, 0x88($v0)
    lw    $v1, 0x18($v0)
    nop
    beq   $v1, $a1, sc_code2
    sltiu $a1, $v1, 3
    beq   $a1, $zero, sc_code3up
    nop
    bne   $v1, $zero, sc_code1
    nop
sc_end:
    jal   0x800029CC
    nop
sc_code3up:
    addiu $a1, $zero, 3
    beq   $v1, $a1, sc_code3
    addiu $a1, $zero, 0x4000
    lui   $a0, 0xF000
    jal   0x80002610
    addiu $a0, $a0, 0x10
    beq   $zero, $zero, sc_end
    nop
sc_code1:
    lw    $a0, 0x94($v0)
    nop
    andi  $v1, $a0, 0x404
    xori  $v1, $v1, 0x404
    sltiu $v1, $v1, 1
    sw    $v1, 0x10($v0)
    addiu $v1, $zero, -1029
    and   $a0, $a0, $v1
    beq   $zero, $zero, sc_end
    sw    $a0, 0x94($v0)
sc_code2:
    lw    $v1, 0x94($v0)
    nop
    ori   $v1, $v1, 0x404
    beq   $zero, $zero, sc_end
    sw    $v1, 0x94($v0)
sc_code3:
    lw    $v1, 0x1C($v0)
    nop
    sw    $v1, 0($a0)
    addiu $v1, $zero, 1
    beq   $zero, $zero, sc_end
    sw    $v1, 0x10($v0)
sc_other:
    lui   $a0, 0xF000
    addiu $a1, $zero, 0x1000
    jal   0x80002610
    addiu $a0, $a0, 0x10
    addiu $t1, $zero, 0x40
    lw    $ra, 20($sp)
    addiu $t9, $zero, 0xA0
    jr    $t9
    addiu $sp, $sp, 24
sc_irq:
    jr    $ra
    addu  $v0, $zero, $zero
syscall_install:
    lui   $a1, 0
    j     0x80001EB8
    addiu $a1, $a1, 0x463C

# ---- kernel call dispatchers, RAM 0x2A80-0x2B1F --------------------------------
    .org 0x2A80 - 0x500
dispatch_a0:
    lui   $t0, 0
    addiu $t0, $t0, 0x200
    sll   $t2, $t1, 2
    add   $t2, $t0, $t2
    lw    $t2, 0($t2)
    addiu $t0, $zero, 0xA0
    jr    $t2
    nop
dispatch_b0:
    lui   $t0, 0
    addiu $t0, $t0, 0x49CC
    sll   $t2, $t1, 2
    add   $t2, $t0, $t2
    lw    $t2, 0($t2)
    addiu $t0, $zero, 0xB0
    jr    $t2
    nop
dispatch_c0:
    lui   $t0, 0
    addiu $t0, $t0, 0x494C
    sll   $t2, $t1, 2
    add   $t2, $t0, $t2
    lw    $t2, 0($t2)
    addiu $t0, $zero, 0xC0
    jr    $t2
    nop
dispatch_fourth:
    addiu $t0, $zero, 0x4B7C
    sll   $t2, $t1, 2
    add   $t2, $t0, $t2
    lw    $t2, 0($t2)
    nop
    jr    $t2
    nop
call_default:
    lui   $v0, 0xBFC0
    addiu $v0, $v0, 0x5C8C
    move  $a0, $t0
    move  $a1, $t1
    jr    $v0
    move  $a2, $ra
call_forward:
    addiu $t2, $zero, 0xA0
    jr    $t2
    addiu $t1, $zero, 0x3F
