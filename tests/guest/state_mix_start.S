# Start of state_mix: like crt0, but main is entered by a jump, not a call,
# so that its frame loop runs at the outermost dispatcher level, where a save
# state may be taken (a state taken inside a nested call could not be
# resumed from the top level).
    .set noreorder
    .section .text.start, "ax"
    .globl _start
_start:
    la    $t0, __bss_start
    la    $t1, __bss_end
1:  beq   $t0, $t1, 2f
    nop
    sw    $zero, 0($t0)
    b     1b
    addiu $t0, $t0, 4
2:  li    $sp, 0x801FFF00
    la    $ra, 3f
    j     main
    nop
3:  lui   $t0, 0x8000
    sw    $v0, 0x100($t0)
    .globl _exit
_exit:
    b     _exit
    nop
