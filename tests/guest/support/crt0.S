# Bare-metal start: clear .bss, set a stack below 2 MiB, call main, store its
# result at GUEST_RESULT_ADDR, then spin at _exit (the runners stop at that PC).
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
    jal   main
    nop
    lui   $t0, 0x8000
    sw    $v0, 0x100($t0)
    .globl _exit
_exit:
    b     _exit
    nop
