# Instruction pairs assembled by the mipsel toolchain for the mod manifest
# tests: guards of the LUI/ORI value encoding, linked and not. Each pair is 8
# bytes; the tests index them by position. Never run.
    .set noreorder
    .set noat
    .section .text.start
    .globl _start
_start:
    lui   $a0, 0x8001              # 0: linked pair loading a0
    ori   $a0, $a0, 0x2345
    lui   $t9, 0xffff              # 1: linked, all-ones immediates
    ori   $t9, $t9, 0xffff
    lui   $v0, 0                   # 2: linked, zero immediates
    ori   $v0, $v0, 0
    lui   $a0, 0x8001              # 3: ORI writes another register
    ori   $a1, $a0, 0x2345
    lui   $a0, 0x8001              # 4: ORI reads another register
    ori   $a0, $a1, 0x2345
    lui   $zero, 0x8001            # 5: LUI of $zero
    ori   $zero, $zero, 0x2345
    lui   $a0, 0x8001              # 6: ADDIU in place of ORI
    addiu $a0, $a0, 0x2345
    ori   $a0, $a0, 0x2345         # 7: the two swapped
    lui   $a0, 0x8001
