# The hook and debug-level setters and the DMA channel 3 registration as
# their description gives them (form the word's address, load the old value,
# return, store the new one in the return's delay slot; the wrapper's frame,
# its argument moves and its one call), for the test that compares the
# interpreter running them with the hand-written functions.
# Byte i of the output stands for game address 0x80095014 + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:

# ---- 0x80095014: the debug level at 0x800A42A8 ----------------------------------
    lui   $v1, 0x800A
    addiu $v1, $v1, 0x42A8
    lw    $v0, 0($v1)
    jr    $ra
    sw    $a0, 0($v1)

# ---- 0x80095174: the data hook at 0x800EAE94 ------------------------------------
    .org  0x160
    lui   $v1, 0x800F
    addiu $v1, $v1, -0x516C
    lw    $v0, 0($v1)
    jr    $ra
    sw    $a0, 0($v1)

# ---- 0x80095194: the command hook at 0x800EAE98 ---------------------------------
    .org  0x180
    lui   $v1, 0x800F
    addiu $v1, $v1, -0x5168
    lw    $v0, 0($v1)
    jr    $ra
    sw    $a0, 0($v1)

# ---- 0x800951B4: DMA channel 3's completion routine -----------------------------
    .org  0x1A0
    addiu $sp, $sp, -24
    sw    $ra, 16($sp)
    move  $a1, $a0
    jal   0x80084A70
    addiu $a0, $zero, 3
    lw    $ra, 16($sp)
    nop
    jr    $ra
    addiu $sp, $sp, 24
