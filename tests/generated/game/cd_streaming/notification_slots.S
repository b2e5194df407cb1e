# The streaming library's notification slot setters and drive-state getters,
# instruction by instruction as their documentation gives them, for the test
# that compares the interpreter running them with the hand-written functions.
# Byte i of the output stands for game address 0x80092530 + i.
    .set noreorder
    .set noat
    .section .text.start, "ax"
    .globl _start
_start:

# ---- setters: slot 0 to 3 at 0x800E8A80 + 4 x slot ----------------------------
    lui   $at, 0x800F
    jr    $ra
    sw    $a0, -0x7580($at)
    lui   $at, 0x800F
    jr    $ra
    sw    $a0, -0x757C($at)
    lui   $at, 0x800F
    jr    $ra
    sw    $a0, -0x7578($at)
    lui   $at, 0x800F
    jr    $ra
    sw    $a0, -0x7574($at)

# ---- 0x80092560: the drive state word a0 --------------------------------------
    sll   $a0, $a0, 2
    lui   $at, 0x800A
    addu  $at, $at, $a0
    lw    $v0, 0x630C($at)
    jr    $ra
    nop

# ---- 0x80092578, 0x80092588: last accepted command, drive mode ----------------
    lui   $v0, 0x800A
    lbu   $v0, 0x6318($v0)
    jr    $ra
    nop
    lui   $v0, 0x800A
    lbu   $v0, 0x6319($v0)
    jr    $ra
    nop

# ---- 0x80092598: the last parameter bytes' address ----------------------------
    lui   $v0, 0x800A
    jr    $ra
    addiu $v0, $v0, 0x631A

# ---- 0x800925A4 to 0x800925C4: recorded commands, status byte -----------------
    lui   $v0, 0x800A
    lbu   $v0, 0x631E($v0)
    jr    $ra
    nop
    lui   $v0, 0x800A
    lbu   $v0, 0x631F($v0)
    jr    $ra
    nop
    lui   $v0, 0x800A
    lbu   $v0, 0x6304($v0)
    jr    $ra
    nop

# ---- 0x800925D4: the disc counter ---------------------------------------------
    lui   $v0, 0x800A
    lw    $v0, 0x6328($v0)
    jr    $ra
    nop
