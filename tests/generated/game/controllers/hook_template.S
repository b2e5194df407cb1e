# The card transfer's kernel hook template written out word by word from its
# description, and the no-op after it, for the test that holds the
# hand-written template to it. Byte i stands for game text 0x80099040 + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"

    lui   $v0, 0x800A
    addiu $v0, $v0, -0x6F6C
    jalr  $v0
    nop
    nop
