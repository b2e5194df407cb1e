# A guest that waits with interrupts off for a byte only a debugger writes:
# first outside any handler (the status register cleared), then inside its
# interrupt handler (interrupts off since the delivery). Each wait clears its
# byte first, so only a write made while it waits ends it, and gives up after
# 2^28 passes outside, 2^22 inside the handler (where the clock's device
# service runs at every step: a pass costs some forty times more). Run
# compiled, the program never reaches a vertical blank inside the handler:
# only the safe points of its native code can serve the debugger.
#
# Layout: _start 0x80010000, wait 0x80010200, the handler 0x80010300, _exit
# 0x80010400; data from 0x80011000: the two bytes waited for (0x80011000,
# 0x80011001), the handler's done word (0x80011008), then the passes each wait
# made (0x80011010 outside, 0x80011014 in the handler).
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
    # Interrupts off, outside any handler.
    mtc0  $zero, $12
    nop
    lui   $s0, 0x8001
    ori   $a0, $s0, 0x1000
    jal   wait
    lui   $a1, 0x1000
    sw    $v0, 0x1010($s0)
    # Root counter 2: one interrupt shortly, counting the system clock.
    lui   $t0, 0x1F80
    sw    $zero, 0x1070($t0)      # I_STAT: acknowledge everything
    addiu $t1, $zero, 0x40
    sw    $t1, 0x1074($t0)        # I_MASK: line 6
    addiu $t1, $zero, 200
    sw    $t1, 0x1128($t0)
    addiu $t1, $zero, 0x10
    sw    $t1, 0x1124($t0)        # mode: interrupt at the target
    addiu $t1, $zero, 0x401
    mtc0  $t1, $12                # IEc and IM2
    nop
idle:
    lw    $t0, 0x1008($s0)
    nop
    beq   $t0, $zero, idle
    nop
    mtc0  $zero, $12
    nop
    j     _exit
    nop

# wait(a0 = the byte's address, a1 = passes): clears the byte, then counts
# passes until it is nonzero or a1 passes went by; returns the passes.
    .org 0x200
    .globl wait
wait:
    sb    $zero, 0($a0)
    move  $t1, $a1
    move  $v0, $zero
wait_loop:
    lbu   $t0, 0($a0)
    addiu $v0, $v0, 1
    bne   $t0, $zero, wait_done
    addiu $t1, $t1, -1
    bne   $t1, $zero, wait_loop
    nop
wait_done:
    jr    $ra
    nop

# The handler: acknowledges line 6 and stops the counter, waits for the
# second byte with interrupts off, records its passes, marks itself done and
# returns with RFE (the delivery puts the interrupted registers back).
    .org 0x300
    .globl irq_handler
irq_handler:
    lui   $t0, 0x1F80
    addiu $t1, $zero, -65
    sw    $t1, 0x1070($t0)
    sw    $zero, 0x1124($t0)
    lui   $s0, 0x8001
    ori   $a0, $s0, 0x1001
    jal   wait
    lui   $a1, 0x0040
    sw    $v0, 0x1014($s0)
    addiu $t1, $zero, 1
    sw    $t1, 0x1008($s0)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

    .org 0x400
    .globl _exit
_exit:
    j     _exit
    nop

    .org 0x1000
bytes:
    .word 0
    .word 0
done:
    .word 0
    .word 0
passes:
    .space 8
