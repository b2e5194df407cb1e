# The sound library's two event stubs as their description gives them (the
# vector into t2, the jump, the call number in the jump's delay slot, a
# no-operation word), for the test that compares the interpreter running them
# with the hand-written functions.
# Byte i of the output stands for game address 0x8008C260 + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:

# ---- 0x8008C260: B0 call 0x0A, wait for an event ---------------------------------
    addiu $t2, $zero, 0xB0
    jr    $t2
    addiu $t1, $zero, 0x0A
    nop

# ---- 0x8008C5D0: B0 call 0x0B, test an event -------------------------------------
    .org  0x370
    addiu $t2, $zero, 0xB0
    jr    $t2
    addiu $t1, $zero, 0x0B
    nop
