# An interrupt handler that does not return to the interrupted code: root
# counter 2 interrupts a busy loop (spin, which would wait for ever), and the
# handler leaves through a jump buffer saved before the loop, with RFE in the
# jump's delay slot, as the kernel's custom exit from an exception does. Three
# rounds, each with its own counter target; the handler records the pass
# count and the EPC of each delivery. Run interpreted, compiled and with a
# hand-written twin of spin, the three must end in the same machine.
#
# Layout (fixed, for the twin's declaration): _start 0x80010000, spin
# 0x80010200 (loop head 0x80010208), the handler 0x80010300, _exit 0x80010400;
# data from 0x80011000: the flag, the jump buffer (0x80011004), the records
# (0x80011020: passes of rounds 0-2, then their EPCs from 0x80011030).
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:
    lui   $sp, 0x801F
    ori   $sp, $sp, 0xFF00
    # The exception vector at 0x80000080: lui k0, 0x8001 / addiu k0, k0, 0x300 / jr k0 / nop.
    lui   $t0, 0x8000
    lui   $t1, 0x3C1A
    ori   $t1, $t1, 0x8001
    sw    $t1, 0x80($t0)
    lui   $t1, 0x275A
    ori   $t1, $t1, 0x0300
    sw    $t1, 0x84($t0)
    lui   $t1, 0x0340
    ori   $t1, $t1, 0x0008
    sw    $t1, 0x88($t0)
    sw    $zero, 0x8C($t0)
    move  $s0, $zero              # the round
    lui   $s1, 0x1234             # a saved register the jump buffer gives back
    ori   $s1, $s1, 0x5678
round:
    lui   $t0, 0x8001
    sw    $zero, 0x1000($t0)      # the flag: clear
    # The jump buffer: sp, s0, s1 and where to go on.
    lui   $t0, %hi(jump_buffer)
    addiu $t0, $t0, %lo(jump_buffer)
    sw    $sp, 0($t0)
    sw    $s0, 4($t0)
    sw    $s1, 8($t0)
    lui   $t1, %hi(resumed)
    addiu $t1, $t1, %lo(resumed)
    sw    $t1, 12($t0)
    # Root counter 2: one interrupt at the round's target, counting the system clock.
    lui   $t0, 0x1F80
    sw    $zero, 0x1070($t0)      # I_STAT: acknowledge everything
    addiu $t1, $zero, 0x40
    sw    $t1, 0x1074($t0)        # I_MASK: line 6
    sll   $t1, $s0, 9
    addiu $t1, $t1, 1500          # target 1500 + 512 x round
    sw    $t1, 0x1128($t0)
    addiu $t1, $zero, 0x10
    sw    $t1, 0x1124($t0)        # mode: interrupt at the target
    addiu $t1, $zero, 0x401
    mtc0  $t1, $12                # IEc and IM2
    nop
    jal   spin
    nop
    # Never reached: the handler leaves through the jump buffer.
    lui   $t0, %hi(out)
    addiu $t1, $zero, 0xDEAD
    sw    $t1, %lo(out)+60($t0)
resumed:
    mtc0  $zero, $12
    nop
    addiu $s0, $s0, 1
    sltiu $t0, $s0, 3
    bne   $t0, $zero, round
    nop
    # The result: the recorded words folded, and the saved registers.
    lui   $t0, %hi(out)
    addiu $t0, $t0, %lo(out)
    move  $v0, $zero
    addiu $t2, $zero, 16
fold:
    lw    $t1, 0($t0)
    sll   $t3, $v0, 5
    addu  $v0, $t3, $v0
    addu  $v0, $v0, $t1
    addiu $t2, $t2, -1
    bne   $t2, $zero, fold
    addiu $t0, $t0, 4
    xor   $v0, $v0, $s1
    lui   $t0, 0x8000
    sw    $v0, 0x100($t0)
    j     _exit
    nop

# spin: counts passes in t0 until the flag is nonzero; returns the count.
    .org 0x200
    .globl spin
spin:
    move  $t0, $zero
    lui   $t2, 0x8001
spin_loop:
    addiu $t0, $t0, 1
    lw    $t1, 0x1000($t2)
    nop
    beq   $t1, $zero, spin_loop
    nop
    jr    $ra
    move  $v0, $t0

# The handler: acknowledges line 6, records the pass count (t0 of the
# interrupted loop) and the EPC for this round (s0), then leaves through the
# jump buffer with RFE in the delay slot. Uses k0 and k1 only.
    .org 0x300
    .globl irq_handler
irq_handler:
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65
    sw    $k0, 0x1070($k1)
    lui   $k1, %hi(out)
    addiu $k1, $k1, %lo(out)
    sll   $k0, $s0, 2
    addu  $k1, $k1, $k0
    sw    $t0, 0($k1)             # out[round]: the passes
    mfc0  $k0, $14
    nop
    sw    $k0, 16($k1)            # out[4 + round]: the EPC
    # The flag set: code that went on with the loop would end it and return
    # into the code after the call, which marks out[15].
    lui   $k1, 0x8001
    addiu $k0, $zero, 1
    sw    $k0, 0x1000($k1)
    lui   $k1, %hi(jump_buffer)
    addiu $k1, $k1, %lo(jump_buffer)
    lw    $sp, 0($k1)
    lw    $s0, 4($k1)
    lw    $s1, 8($k1)
    lw    $k0, 12($k1)
    nop
    jr    $k0
    rfe

    .org 0x400
    .globl _exit
_exit:
    j     _exit
    nop

    .org 0x1000
flag:
    .word 0
jump_buffer:
    .space 28
out:
    .space 64
