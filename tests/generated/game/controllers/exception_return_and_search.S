# The card block transfer's exception return and the forward character
# search that follows it in the same routine, written out instruction by
# instruction from their descriptions, for the tests that hold the
# hand-written routine to them as the interpreter runs them. Byte i stands
# for game text 0x800991CC + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"

# ---- exception return, 0x800991CC ---------------------------------------------
    lw    $k0, 0x108($zero)
    nop
    lw    $k0, 0($k0)
    nop
    addiu $k0, $k0, 8
    lw    $v0, 8($k0)
    lw    $v1, 12($k0)
    lw    $ra, 124($k0)
    lw    $at, 4($k0)
    lw    $k0, 128($k0)
    nop
    jr    $k0
    rfe
    nop

# ---- forward search, 0x80099204 -----------------------------------------------
    .org 0x38
    beqz  $a0, none
    sll   $a1, $a1, 24
    sra   $a1, $a1, 24
loop:
    lb    $v1, 0($a0)
    nop
    beq   $v1, $a1, found
    nop
    bnez  $v1, loop
    addiu $a0, $a0, 1
none:
    jr    $ra
    move  $v0, $zero
found:
    jr    $ra
    move  $v0, $a0
