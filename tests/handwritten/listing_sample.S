# Two copies of one small routine, instruction by instruction, for the test of
# the listing comparison (tests/handwritten/listing_test.cpp). Byte i stands
# for game text 0x80049000 + i; jumps name their targets by address.
#
# (a0 = destination, a1 = x, a2 = y, the caller's stack word z at sp+16):
# stores x + y at the destination and x - y in the word after it, then hands
# (x, y, z) on to 0x80050000, which returns to the caller.
    .set noreorder
    .set noat
    .section .text.start, "ax"

    .org 0x000
sum_store:
    lw    $t0, 16($sp)
    addu  $v0, $a1, $a2
    subu  $v1, $a1, $a2
    sw    $v0, 0($a0)
    sw    $v1, 4($a0)
    move  $a0, $a1
    move  $a1, $a2
    j     0x80050000
    move  $a2, $t0

# The same routine again, for the hand-written twin with planted faults.
    .org 0x100
sum_store_again:
    lw    $t0, 16($sp)
    addu  $v0, $a1, $a2
    subu  $v1, $a1, $a2
    sw    $v0, 0($a0)
    sw    $v1, 4($a0)
    move  $a0, $a1
    move  $a1, $a2
    j     0x80050000
    move  $a2, $t0

# A leaf of the same kind, position-independent, for listings standing for
# BIOS ROM and shell code: (a0 = destination, a1 = x, a2 = y, z at sp+16)
# stores x + y and x - y, returns x + y + z.
    .org 0x200
sum_leaf:
    lw    $t0, 16($sp)
    addu  $v0, $a1, $a2
    subu  $v1, $a1, $a2
    sw    $v0, 0($a0)
    sw    $v1, 4($a0)
    jr    $ra
    addu  $v0, $v0, $t0
