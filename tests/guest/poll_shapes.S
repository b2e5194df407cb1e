// Polling loops of every shape the runtime skips passes of, one routine each,
// entered directly by the tests (each ends at _exit): I_STAT, GPUSTAT, a root
// counter's count and a RAM word that a vertical-blank handler raises, each
// with the load in the loop's body and in its delay slot. poll_storing polls
// I_STAT but stores on every pass (never skipped); poll_counting counts its
// passes in a register; poll_after_call polls right after a call returning
// to its loop's first word. Results go to GUEST_OUT (0x801F0000): words 0-15.
    .set noreorder
    .set noat
    .text

// I_STAT's vertical-blank bit, interrupts off.
    .globl poll_istat
    .type poll_istat, @function
poll_istat:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    sw    $zero, 0x1074($s0)   // I_MASK = 0
    sw    $zero, 0x1070($s0)   // acknowledge everything
1:  lw    $v0, 0x1070($s0)
    nop
    andi  $v0, $v0, 1
    beq   $v0, $zero, 1b
    nop
    sw    $v0, 0($s7)
    j     _exit
    nop

// The same with the load in the delay slot.
    .globl poll_istat_slot
    .type poll_istat_slot, @function
poll_istat_slot:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    sw    $zero, 0x1074($s0)
    sw    $zero, 0x1070($s0)
    lw    $v0, 0x1070($s0)
1:  andi  $v1, $v0, 1
    beq   $v1, $zero, 1b
    lw    $v0, 0x1070($s0)
    sw    $v0, 4($s7)
    j     _exit
    nop

// I_STAT polled right after a call whose return lands on the loop's first
// word (a backward jump into the loop that is not its back edge).
    .globl poll_after_call
    .type poll_after_call, @function
poll_after_call:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    sw    $zero, 0x1074($s0)
    sw    $zero, 0x1070($s0)
    jal   leaf
    nop
1:  lw    $v0, 0x1070($s0)
    nop
    andi  $v0, $v0, 1
    beq   $v0, $zero, 1b
    nop
    sw    $v0, 44($s7)
    j     _exit
    nop

// I_STAT again, counting the passes in a register (a pass never repeats the
// registers it found).
    .globl poll_counting
    .type poll_counting, @function
poll_counting:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    sw    $zero, 0x1074($s0)
    sw    $zero, 0x1070($s0)
    move  $a1, $zero
1:  lw    $v0, 0x1070($s0)
    addiu $a1, $a1, 1
    andi  $v0, $v0, 1
    beq   $v0, $zero, 1b
    nop
    sw    $a1, 8($s7)
    j     _exit
    nop

// GPUSTAT's frame flag (bit 31) changing, then changing back with the load in
// the delay slot.
    .globl poll_gpustat
    .type poll_gpustat, @function
poll_gpustat:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    lui   $t1, 0x8000
    lw    $v0, 0x1814($s0)
    nop
    and   $t2, $v0, $t1
1:  lw    $v0, 0x1814($s0)
    nop
    and   $v0, $v0, $t1
    beq   $v0, $t2, 1b
    nop
    sw    $v0, 12($s7)
    move  $t2, $v0
    lw    $v0, 0x1814($s0)
2:  and   $v1, $v0, $t1
    beq   $v1, $t2, 2b
    lw    $v0, 0x1814($s0)
    sw    $v0, 16($s7)
    j     _exit
    nop

// Root counter 1 on the system clock without interrupts, up to 40000; then
// counter 2 at an eighth of the clock, reset at its target 3000, up to 2900
// and, with the load in the delay slot, until it has started again.
    .globl poll_timer
    .type poll_timer, @function
poll_timer:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    sw    $zero, 0x1114($s0)   // mode 0: the system clock, count from 0
    li    $t3, 40000
1:  lhu   $v0, 0x1110($s0)
    nop
    sltu  $v0, $v0, $t3
    bne   $v0, $zero, 1b
    nop
    lhu   $v0, 0x1110($s0)
    sw    $v0, 20($s7)
    li    $t4, 3000
    sw    $t4, 0x1128($s0)     // target
    li    $t4, 0x208           // reset at the target, clock / 8
    sw    $t4, 0x1124($s0)
    li    $t3, 2900
2:  lhu   $v0, 0x1120($s0)
    nop
    sltu  $v0, $v0, $t3
    bne   $v0, $zero, 2b
    nop
    sw    $v0, 24($s7)
    li    $t3, 100
    lhu   $v0, 0x1120($s0)
3:  sltu  $v1, $v0, $t3
    beq   $v1, $zero, 3b
    lhu   $v0, 0x1120($s0)
    sw    $v0, 28($s7)
    j     _exit
    nop

// A RAM word that the vertical-blank handler raises, interrupts on: waited
// for twice, then twice more with the load in the delay slot.
    .globl poll_ram
    .type poll_ram, @function
poll_ram:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    jal   install_handler
    nop
    la    $t5, vblank_count
    lw    $a0, 0($t5)
    nop
1:  lw    $v0, 0($t5)
    nop
    beq   $v0, $a0, 1b
    nop
    move  $a0, $v0
2:  lw    $v0, 0($t5)
    nop
    beq   $v0, $a0, 2b
    nop
    sw    $v0, 32($s7)
    move  $a0, $v0
    lw    $v0, 0($t5)
3:  beq   $v0, $a0, 3b
    lw    $v0, 0($t5)
    move  $a0, $v0
4:  beq   $v0, $a0, 4b
    lw    $v0, 0($t5)
    mtc0  $zero, $12           // interrupts off
    nop
    sw    $v0, 36($s7)
    j     _exit
    nop

// I_STAT polled by a loop that also stores: every pass runs.
    .globl poll_storing
    .type poll_storing, @function
poll_storing:
    lui   $s0, 0x1F80
    lui   $s7, 0x801F
    sw    $zero, 0x1074($s0)
    sw    $zero, 0x1070($s0)
    move  $a1, $zero
1:  lw    $v0, 0x1070($s0)
    sw    $a1, 40($s7)
    andi  $v0, $v0, 1
    beq   $v0, $zero, 1b
    addiu $a1, $a1, 1
    j     _exit
    nop

// The exception vector's stub (lui k0, hi; addiu k0, k0, lo; jr k0; nop) to
// vblank_handler, I_MASK = line 0, then IEc and IM2 on.
    .globl install_handler
    .type install_handler, @function
install_handler:
    la    $t6, vblank_handler
    lui   $t9, 0x8000
    li    $t7, 0x8000
    addu  $t7, $t6, $t7
    srl   $t7, $t7, 16
    lui   $t8, 0x3C1A
    or    $t7, $t7, $t8
    sw    $t7, 0x80($t9)
    andi  $t8, $t6, 0xFFFF
    lui   $t7, 0x275A
    or    $t8, $t8, $t7
    sw    $t8, 0x84($t9)
    lui   $t7, 0x0340
    ori   $t7, $t7, 8
    sw    $t7, 0x88($t9)
    sw    $zero, 0x8C($t9)
    lui   $t7, 0x1F80
    sw    $zero, 0x1070($t7)
    li    $t8, 1
    sw    $t8, 0x1074($t7)
    li    $t8, 0x401
    mtc0  $t8, $12
    nop
    jr    $ra
    nop

// Acknowledges line 0, counts the blank and returns to EPC (k0 and k1 only).
    .globl vblank_handler
    .type vblank_handler, @function
vblank_handler:
    lui   $k1, 0x1F80
    addiu $k0, $zero, -2
    sw    $k0, 0x1070($k1)
    lui   $k1, %hi(vblank_count)
    lw    $k0, %lo(vblank_count)($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, %lo(vblank_count)($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

// Returns at once (from above the routines that call it).
    .globl leaf
    .type leaf, @function
leaf:
    jr    $ra
    nop

    .globl main
    .type main, @function
main:
    jr    $ra
    li    $v0, 1

    .data
    .globl vblank_count
vblank_count:
    .word 0
