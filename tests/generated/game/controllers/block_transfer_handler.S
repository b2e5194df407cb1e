# The card block-transfer interrupt handler written out instruction by
# instruction from its description, for the tests that hold the hand-written
# handler to it as the interpreter runs it: it keeps to at, v0, v1, k0 and
# ra; its pass-through runs the three placeholder words at 0x800991A8 as
# loaded (no-ops). Byte i stands for game text 0x80099094 + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"

    lui   $v0, 0x800A
    lw    $v0, 0x6648($v0)
    nop
    beqz  $v0, pass
    lui   $v1, 0x1F80
    lw    $v0, 0x1070($v1)
    nop
    andi  $v0, $v0, 0x80
    beqz  $v0, pass
    lui   $v0, 0x800A
    lw    $v0, 0x663C($v0)
    nop
    beqz  $v0, receive
    nop
    lbu   $at, 0x1040($v1)
    lui   $at, 0x800A
    lw    $at, 0x6640($at)
    nop
    lbu   $v0, 0($at)
    nop
    sb    $v0, 0x1040($v1)
    addiu $at, $at, 1
    lui   $k0, 0x800A
    b     acks
    sw    $at, 0x6640($k0)
receive:
    lui   $at, 0x800A
    lw    $at, 0x6640($at)
    lbu   $v0, 0x1040($v1)
    nop
    sb    $zero, 0x1040($v1)
    sb    $v0, 0($at)
    addiu $at, $at, 1
    lui   $k0, 0x800A
    sw    $at, 0x6640($k0)
acks:
    addiu $k0, $zero, -0x81
    sw    $k0, 0x1070($v1)
    lhu   $k0, 0x104A($v1)
    nop
    ori   $k0, $k0, 0x10
    sh    $k0, 0x104A($v1)
    lui   $k0, 0x800A
    lw    $k0, 0x6644($k0)
    nop
    lbu   $v1, 0($k0)
    nop
    xor   $v1, $v1, $v0
    sb    $v1, 0($k0)
    lui   $at, 0x800A
    lw    $v0, 0x6648($at)
    nop
    addiu $v0, $v0, -1
    sw    $v0, 0x6648($at)
    lw    $v0, 0x65F8($at)
    nop
    addiu $v0, $v0, 1
    sw    $v0, 0x65F8($at)
    lw    $v0, 0x664C($at)
    nop
    bnez  $v0, called
    nop
    j     0x800991CC
    nop
called:
    jr    $ra
    nop

# ---- pass-through, 0x800991A0 ---------------------------------------------------
    .org 0x10C
pass:
    lui   $at, 0x800A
    sw    $ra, 0x6638($at)
    nop                      # the three placeholder words, 0x800991A8
    nop
    nop
    nop
    lui   $at, 0x800A
    lw    $ra, 0x6638($at)
    nop
    jr    $ra
    nop
