# The geometry library's GTE routines written out instruction by
# instruction from their descriptions, for the tests that hold the
# hand-written functions to the console's GTE as the interpreter runs it.
# Byte i stands for game text 0x80080000 + i. Branches are relative; calls
# and jumps out name their targets by address.
    .set noreorder
    .set noat
    .section .text.start, "ax"

# ---- GTE set-up, 0x80080770 ---------------------------------------------------
    .org 0x770
gte_setup_after_hi:
    mfhi  $t6
    addu  $a3, $a3, $zero
gte_setup:
    lui   $at, %hi(0x8009F808)
    sw    $ra, %lo(0x8009F808)($at)
    jal   0x800811C0
    nop
    lui   $at, %hi(0x8009F808)
    lw    $ra, %lo(0x8009F808)($at)
    nop
    mfc0  $v0, $12
    lui   $v1, 0x4000
    or    $v0, $v0, $v1
    mtc0  $v0, $12
    addiu $t0, $zero, 0x155
    ctc2  $t0, $29
    addiu $t0, $zero, 0x100
    ctc2  $t0, $30
    addiu $t0, $zero, 0x3E8
    ctc2  $t0, $26
    addiu $t0, $zero, -4194
    ctc2  $t0, $27
    lui   $t0, 0x140
    ctc2  $t0, $28
    ctc2  $zero, $24
    ctc2  $zero, $25
    jr    $ra
    nop

# ---- square root, 0x80080800 and its zero exit 0x8008087C -------------------------
    .org 0x800
square_root:
    mtc2  $a0, $30
    nop
    mfc2  $t0, $31
    nop
    addiu $at, $zero, 32
    beq   $t0, $at, square_root_zero
    addiu $at, $zero, -2
    and   $t1, $t0, $at
    addiu $t2, $zero, 31
    subu  $t2, $t2, $t1
    sra   $t2, $t2, 1
    addiu $t3, $t1, -24
    bltz  $t3, 1f
    nop
    sllv  $t4, $a0, $t3
    b     2f
    nop
1:  subu  $t3, $zero, $t3
    srav  $t4, $a0, $t3
2:  addiu $t4, $t4, -64
    sll   $t4, $t4, 1
    lui   $t5, %hi(0x8009F818)
    addu  $t5, $t5, $t4
    lh    $t5, %lo(0x8009F818)($t5)
    nop
    sllv  $t5, $t5, $t2
    jr    $ra
    srl   $v0, $t5, 12

    .org 0x87C
square_root_zero:
    jr    $ra
    move  $v0, $zero

# ---- matrix times long vector, 0x80080890 --------------------------------------
    .macro load_rotation base
    lw    $t0, 0(\base)
    lw    $t1, 4(\base)
    lw    $t2, 8(\base)
    lw    $t3, 12(\base)
    lw    $t4, 16(\base)
    ctc2  $t0, $0
    ctc2  $t1, $1
    ctc2  $t2, $2
    ctc2  $t3, $3
    ctc2  $t4, $4
    .endm

    # x = 32768 h + l, both with the sign of x
    .macro split x, h, l
    subu  $at, $zero, \x
    bgez  \x, 1f
    nop
    sra   \h, $at, 15
    andi  \l, $at, 0x7FFF
    subu  \h, $zero, \h
    b     2f
    subu  \l, $zero, \l
1:  sra   \h, \x, 15
    andi  \l, \x, 0x7FFF
2:
    .endm

    .org 0x890
matrix_times_long_vector:
    load_rotation $a0
    lw    $t0, 0($a1)
    lw    $t1, 4($a1)
    lw    $t2, 8($a1)
    split $t0, $t3, $t6
    split $t1, $t4, $t7
    split $t2, $t5, $t8
    mtc2  $t3, $9
    mtc2  $t4, $10
    mtc2  $t5, $11
    nop
    c2    0x41E012
    mfc2  $t3, $25
    mfc2  $t4, $26
    mfc2  $t5, $27
    mtc2  $t6, $9
    mtc2  $t7, $10
    mtc2  $t8, $11
    nop
    c2    0x49E012
    sll   $t3, $t3, 3
    sll   $t4, $t4, 3
    sll   $t5, $t5, 3
    mfc2  $t6, $25
    mfc2  $t7, $26
    mfc2  $t8, $27
    addu  $t6, $t6, $t3
    addu  $t7, $t7, $t4
    addu  $t8, $t8, $t5
    sw    $t6, 0($a2)
    sw    $t7, 4($a2)
    sw    $t8, 8($a2)
    jr    $ra
    move  $v0, $a2

# ---- matrix products, 0x800809F0 (into A) and 0x80080B00 (into B) ----------------
    .macro run_column
    mtc2  $t0, $0
    mtc2  $t2, $1
    nop
    c2    0x486012
    .endm

    .macro pack low, high, offset, out
    andi  \low, \low, 0xFFFF
    sll   $at, \high, 16
    or    \low, \low, $at
    sw    \low, \offset(\out)
    .endm

    .macro product out
    load_rotation $a0
    lhu   $t0, 0($a1)
    lw    $t1, 4($a1)
    lui   $at, 0xFFFF
    and   $t1, $t1, $at
    or    $t0, $t0, $t1
    lw    $t2, 12($a1)
    run_column
    lhu   $t0, 2($a1)
    lw    $t1, 8($a1)
    nop
    sll   $t1, $t1, 16
    or    $t0, $t0, $t1
    lh    $t2, 14($a1)
    mfc2  $t3, $9
    mfc2  $t4, $10
    mfc2  $t5, $11
    run_column
    lhu   $t0, 4($a1)
    lw    $t1, 8($a1)
    lui   $at, 0xFFFF
    and   $t1, $t1, $at
    or    $t0, $t0, $t1
    lw    $t2, 16($a1)
    mfc2  $t6, $9
    mfc2  $t7, $10
    mfc2  $t8, $11
    run_column
    mfc2  $t0, $9
    mfc2  $t1, $10
    pack  $t3, $t6, 0, \out
    pack  $t5, $t8, 12, \out
    pack  $t0, $t4, 4, \out
    pack  $t7, $t1, 8, \out
    swc2  $11, 16(\out)
    jr    $ra
    move  $v0, \out
    .endm

    .org 0x9F0
matrix_product_into_left:
    product $a0

    .org 0xB00
matrix_product_into_right:
    product $a1

# ---- column scaling, 0x80080C10 --------------------------------------------------
    .macro scale_word offset, lo_s, hi_s
    lw    $t3, \offset($a0)
    nop
    sll   $t4, $t3, 16
    sra   $t4, $t4, 16
    sra   $t5, $t3, 16
    multu $t4, \lo_s
    mflo  $t4
    multu $t5, \hi_s
    sra   $t4, $t4, 12
    andi  $t4, $t4, 0xFFFF
    mflo  $t5
    sra   $t5, $t5, 12
    sll   $t5, $t5, 16
    or    $t4, $t4, $t5
    sw    $t4, \offset($a0)
    .endm

    .org 0xC10
scale_matrix_columns:
    lw    $t0, 0($a1)
    lw    $t1, 4($a1)
    lw    $t2, 8($a1)
    scale_word 0, $t0, $t1
    scale_word 4, $t2, $t0
    scale_word 8, $t1, $t2
    scale_word 12, $t0, $t1
    lh    $t3, 16($a0)
    nop
    multu $t3, $t2
    mflo  $t3
    sra   $t3, $t3, 12
    sw    $t3, 16($a0)
    jr    $ra
    move  $v0, $a0

# ---- the GTE environment setters, 0x80080D50 to 0x80080DF0 ------------------------
    .org 0xD50
set_light_colours:
    lw    $t0, 0($a0)
    lw    $t1, 4($a0)
    lw    $t2, 8($a0)
    lw    $t3, 12($a0)
    lw    $t4, 16($a0)
    ctc2  $t0, $16
    ctc2  $t1, $17
    ctc2  $t2, $18
    ctc2  $t3, $19
    ctc2  $t4, $20
    jr    $ra
    nop

    .org 0xD80
projection_distance:
    cfc2  $v0, $26
    jr    $ra
    nop

    .org 0xD90
set_back_colour:
    sll   $a0, $a0, 4
    sll   $a1, $a1, 4
    sll   $a2, $a2, 4
    ctc2  $a0, $13
    ctc2  $a1, $14
    ctc2  $a2, $15
    jr    $ra
    nop

    .org 0xDB0
set_far_colour:
    sll   $a0, $a0, 4
    sll   $a1, $a1, 4
    sll   $a2, $a2, 4
    ctc2  $a0, $21
    ctc2  $a1, $22
    ctc2  $a2, $23
    jr    $ra
    nop

    .org 0xDD0
set_screen_offset:
    sll   $a0, $a0, 16
    sll   $a1, $a1, 16
    ctc2  $a0, $24
    ctc2  $a1, $25
    jr    $ra
    nop

    .org 0xDF0
set_projection_distance:
    ctc2  $a0, $26
    jr    $ra
    nop

# ---- transposition, 0x80080E00 -----------------------------------------------------
    .org 0xE00
transpose:
    move  $v0, $a1
    lw    $t0, 0($a0)
    lw    $t1, 4($a0)
    sw    $t0, 4($a1)
    sw    $t1, 0($a1)
    sh    $t0, 0($a1)
    lw    $t2, 8($a0)
    lw    $t3, 12($a0)
    sw    $t2, 12($a1)
    sw    $t3, 8($a1)
    sh    $t1, 12($a1)
    sh    $t2, 8($a1)
    lh    $t4, 16($a0)
    sh    $t3, 4($a1)
    jr    $ra
    sh    $t4, 16($a1)

# ---- rotation matrix from angles, 0x80080E40 ---------------------------------------
    # the cosine and sine of angle x from sincos_table (base in a2)
    .macro angle x, c, s
    bgez  \x, 1f
    move  $at, \x
    subu  $at, $zero, \x
1:  sll   $at, $at, 2
    andi  $at, $at, 0x3FFC
    addu  $at, $at, $a2
    lw    $at, 0($at)
    nop
    sra   \c, $at, 16
    sll   \s, $at, 16
    bgez  \x, 2f
    sra   \s, \s, 16
    subu  \s, $zero, \s
    sll   \s, \s, 16
    sra   \s, \s, 16
2:
    .endm

    .macro gpf_in ir0, a, b, c
    mtc2  \ir0, $8
    mtc2  \a, $9
    mtc2  \b, $10
    mtc2  \c, $11
    .endm

    .org 0xE40
rotation_from_angles:
    lw    $t0, 0($a0)
    lh    $t1, 4($a0)
    lui   $a2, %hi(0x8009F998)
    addiu $a2, $a2, %lo(0x8009F998)
    angle $t1, $t4, $t5
    sll   $t2, $t0, 16
    sra   $t2, $t2, 16
    sra   $t3, $t0, 16
    angle $t3, $t6, $t7
    angle $t2, $a3, $v1
    gpf_in $t6, $v1, $t5, $t4
    nop
    c2    0x198003D
    mult  $a3, $t6
    mfc2  $t0, $9
    mfc2  $t1, $10
    mfc2  $t2, $11
    mflo  $v0
    gpf_in $t7, $v1, $t5, $t4
    sra   $v0, $v0, 12
    c2    0x198003D
    mult  $a3, $t7
    mfc2  $t3, $9
    mfc2  $t6, $10
    mfc2  $t7, $11
    subu  $v1, $zero, $v1
    mflo  $a0
    gpf_in $t4, $a3, $t3, $t0
    sra   $a0, $a0, 12
    c2    0x198003D
    mfc2  $a2, $9
    mfc2  $t4, $10
    mfc2  $at, $11
    gpf_in $t5, $a3, $t3, $t0
    nop
    c2    0x198003D
    mfc2  $t5, $9
    mfc2  $t3, $10
    mfc2  $t0, $11
    addu  $t2, $t2, $t3
    subu  $t4, $t4, $t1
    subu  $t0, $t0, $t7
    addu  $t6, $t6, $at
    sh    $v0, 16($a1)
    pack  $a2, $v1, 8, $a1
    pack  $t2, $t4, 0, $a1
    pack  $a0, $t5, 4, $a1
    pack  $t0, $t6, 12, $a1
    jr    $ra
    move  $v0, $a1

# ---- two-argument arctangent, 0x80081040 -----------------------------------------
    # v1 / v0 with the compiler's guards, then atan_table[quotient] into v1
    .macro atan_entry
    div   $zero, $v1, $v0
    bnez  $v0, 1f
    nop
    break 7
1:  addiu $at, $zero, -1
    bne   $v0, $at, 2f
    lui   $at, 0x8000
    bne   $v1, $at, 2f
    nop
    break 6
2:  mflo  $v1
    sll   $v1, $v1, 1
    lui   $at, %hi(0x800A3998)
    addu  $at, $at, $v1
    lh    $v1, %lo(0x800A3998)($at)
    .endm

    .org 0x1040
arctangent:
    bgez  $a1, 1f
    move  $a2, $zero
    subu  $a1, $zero, $a1
    addiu $a2, $zero, 1
1:  bgez  $a0, 2f
    move  $a3, $zero
    subu  $a0, $zero, $a0
    addiu $a3, $zero, 1
2:  bne   $a1, $zero, 3f
    nop
    bne   $a0, $zero, 3f
    nop
    jr    $ra
    move  $v0, $zero
3:  slt   $at, $a0, $a1
    beq   $at, $zero, 5f
    lui   $v0, 0x7FE0
    and   $v0, $a0, $v0
    beq   $v0, $zero, 4f
    nop
    sra   $v0, $a1, 10
    b     40f
    move  $v1, $a0
4:  sll   $v1, $a0, 10
    move  $v0, $a1
40: atan_entry
    b     6f
    nop
5:  and   $v0, $a1, $v0
    beq   $v0, $zero, 50f
    nop
    sra   $v0, $a0, 10
    b     51f
    move  $v1, $a1
50: sll   $v1, $a1, 10
    move  $v0, $a0
51: atan_entry
    addiu $at, $zero, 1024
    subu  $v1, $at, $v1
6:  beq   $a2, $zero, 7f
    addiu $at, $zero, 2048
    subu  $v1, $at, $v1
7:  beq   $a3, $zero, 8f
    nop
    subu  $v1, $zero, $v1
8:  jr    $ra
    move  $v0, $v1

# ---- per-primitive routines, 0x800812D0 to 0x8008200C ---------------------------
# Unlit form: a0 record, a1 vertices, a2 packet, a3 count; lit form: a0
# record, a1 vertices, a2 normals, a3 packet, t6 count. t7 depth offset, t8
# depth shift, t9 the ordering table; t0-t3 the index words; t4 and t5
# addresses kept across the next record's index words.

    # \dst = \table + 8 x the index in the low or high half of \word
    .macro ix dst, word, high, table
    .if \high
    srl   \dst, \word, 16
    .else
    andi  \dst, \word, 0xFFFF
    .endif
    sll   \dst, \dst, 3
    addu  \dst, \dst, \table
    .endm

    .macro ldv0 addr
    lwc2  $0, 0(\addr)
    lwc2  $1, 4(\addr)
    .endm
    .macro ldv1 addr
    lwc2  $2, 0(\addr)
    lwc2  $3, 4(\addr)
    .endm
    .macro ldv2 addr
    lwc2  $4, 0(\addr)
    lwc2  $5, 4(\addr)
    .endm

    # \dst = the command byte << 24: the code with the semi-transparency bit
    .macro cmd dst, unlit
    lui   $at, %hi(0x800E6F3C)
    lw    $at, %lo(0x800E6F3C)($at)
    lb    \dst, 3($a0)
    sll   $at, $at, 1
    or    \dst, \dst, $at
    .if \unlit
    andi  \dst, \dst, 0xFE
    .else
    andi  \dst, \dst, 0xFF
    .endif
    sll   \dst, \dst, 24
    .endm

    # v0 = the unlit command word with colour0 at \colour
    .macro cmdword colour
    cmd   $v0, 1
    lw    $v1, \colour($a0)
    lui   $at, 0xFF
    ori   $at, $at, 0xFFFF
    and   $v1, $v1, $at
    or    $v0, $v0, $v1
    .endm

    # RGBC = the lit command byte over 128, 128, 128
    .macro rgbc
    cmd   $v0, 0
    lui   $at, 0x80
    ori   $at, $at, 0x8080
    or    $v0, $v0, $at
    mtc2  $v0, $6
    .endm

    .macro flagtest drop
    cfc2  $v0, $31
    nop
    bltz  $v0, \drop
    nop
    .endm

    .macro facing drop
    mfc2  $v0, $24
    nop
    blez  $v0, \drop
    nop
    .endm

    # the packet at the head of its depth's list
    .macro link pkt, tag
    mfc2  $v0, $7
    lui   $at, 0xFF
    subu  $v0, $v0, $t7
    srlv  $v0, $v0, $t8
    andi  $v0, $v0, 0xFFFF
    sll   $v0, $v0, 2
    addu  $v0, $v0, $t9
    lw    $v1, 0($v0)
    ori   $at, $at, 0xFFFF
    and   $t4, $v1, $at
    lui   $t5, (\tag << 8)
    or    $t4, $t4, $t5
    sw    $t4, 0(\pkt)
    and   $t5, \pkt, $at
    srl   $v1, $v1, 24
    sll   $v1, $v1, 24
    or    $v1, $v1, $t5
    sw    $v1, 0($v0)
    .endm

    .macro copy from, to, pkt
    lw    $v0, \from($a0)
    nop
    sw    $v0, \to(\pkt)
    .endm

    .macro copy2 from1, to1, from2, to2, pkt
    lw    $v0, \from1($a0)
    lw    $v1, \from2($a0)
    sw    $v0, \to1(\pkt)
    sw    $v1, \to2(\pkt)
    .endm

    .macro unlit_args
    lw    $v1, 20($sp)
    lw    $t8, 16($sp)
    lw    $t9, 4($v1)
    beq   $a3, $zero, 9f
    nop
    lw    $t7, 8($v1)
    .endm

    .macro lit_args
    lw    $v1, 24($sp)
    lw    $t6, 16($sp)
    lw    $t8, 20($sp)
    lw    $t9, 4($v1)
    beq   $t6, $zero, 9f
    nop
    lw    $t7, 8($v1)
    .endm

# unlit textured flat triangles
    .org 0x12D0
    unlit_args
    lw    $t0, 20($a0)
    lw    $t1, 24($a0)
1:  ix    $v0, $t0, 0, $a1
    ix    $v1, $t0, 1, $a1
    ix    $at, $t1, 0, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    c2    0x280030
    cmdword 16
    mtc2  $v0, $22
    copy2 4, 12, 8, 20, $a2
    copy  12, 28, $a2
    addiu $a0, $a0, 28
    lw    $t0, 20($a0)
    lw    $t1, 24($a0)
    flagtest 8f
    c2    0x1400006
    facing 8f
    c2    0x158002D
    link  $a2, 7
    swc2  $22, 4($a2)
    swc2  $12, 8($a2)
    swc2  $13, 16($a2)
    swc2  $14, 24($a2)
    addiu $a2, $a2, 32
8:  addiu $a3, $a3, -1
    bne   $a3, $zero, 1b
    nop
9:  jr    $ra
    move  $v0, $a2

# lit textured flat triangles
    .org 0x1440
    lit_args
    lw    $t0, 16($a0)
    lw    $t1, 20($a0)
1:  ix    $v0, $t0, 1, $a1
    ix    $v1, $t1, 0, $a1
    ix    $at, $t1, 1, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    ix    $t4, $t0, 0, $a2
    c2    0x280030
    rgbc
    copy2 4, 12, 8, 20, $a3
    copy  12, 28, $a3
    addiu $a0, $a0, 24
    lw    $t0, 16($a0)
    lw    $t1, 20($a0)
    flagtest 8f
    c2    0x1400006
    facing 8f
    c2    0x158002D
    ldv0  $t4
    c2    0x108041B
    link  $a3, 7
    swc2  $12, 8($a3)
    swc2  $13, 16($a3)
    swc2  $14, 24($a3)
    swc2  $22, 4($a3)
    addiu $a3, $a3, 32
8:  addiu $t6, $t6, -1
    bne   $t6, $zero, 1b
    nop
9:  jr    $ra
    move  $v0, $a3

# unlit textured flat quads
    .org 0x15B0
    unlit_args
    lw    $t0, 24($a0)
    lw    $t1, 28($a0)
1:  ix    $v0, $t0, 0, $a1
    ix    $v1, $t0, 1, $a1
    ix    $at, $t1, 0, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    ix    $t5, $t1, 1, $a1
    c2    0x280030
    cmdword 20
    sw    $v0, 4($a2)
    addiu $a0, $a0, 32
    lw    $t0, 24($a0)
    lw    $t1, 28($a0)
    flagtest 8f
    c2    0x1400006
    ldv0  $t5
    facing 8f
    swc2  $12, 8($a2)
    swc2  $13, 16($a2)
    swc2  $14, 24($a2)
    c2    0x180001
    copy2 -28, 12, -24, 20, $a2
    copy2 -20, 28, -16, 36, $a2
    flagtest 8f
    c2    0x168002E
    swc2  $14, 32($a2)
    link  $a2, 9
    addiu $a2, $a2, 40
8:  addiu $a3, $a3, -1
    bne   $a3, $zero, 1b
    nop
9:  jr    $ra
    move  $v0, $a2

# lit textured flat quads
    .org 0x1750
    lit_args
    lw    $t0, 20($a0)
    lw    $t1, 24($a0)
    lw    $t2, 28($a0)
1:  ix    $v0, $t0, 1, $a1
    ix    $v1, $t1, 0, $a1
    ix    $at, $t1, 1, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    ix    $t5, $t2, 0, $a1
    ix    $t4, $t0, 0, $a2
    c2    0x280030
    rgbc
    addiu $a0, $a0, 32
    lw    $t0, 20($a0)
    lw    $t1, 24($a0)
    lw    $t2, 28($a0)
    flagtest 8f
    c2    0x1400006
    ldv0  $t5
    facing 8f
    swc2  $12, 8($a3)
    swc2  $13, 16($a3)
    swc2  $14, 24($a3)
    c2    0x180001
    copy2 -28, 12, -24, 20, $a3
    copy2 -20, 28, -16, 36, $a3
    flagtest 8f
    c2    0x168002E
    ldv0  $t4
    c2    0x108041B
    link  $a3, 9
    swc2  $14, 32($a3)
    swc2  $22, 4($a3)
    addiu $a3, $a3, 40
8:  addiu $t6, $t6, -1
    bne   $t6, $zero, 1b
    nop
9:  jr    $ra
    move  $v0, $a3

# unlit textured gouraud triangles
    .org 0x1900
    unlit_args
    lw    $t0, 28($a0)
    lw    $t1, 32($a0)
1:  ix    $v0, $t0, 0, $a1
    ix    $v1, $t0, 1, $a1
    ix    $at, $t1, 0, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    c2    0x280030
    cmdword 16
    mtc2  $v0, $20
    lwc2  $21, 20($a0)
    lwc2  $22, 24($a0)
    copy2 4, 12, 8, 24, $a2
    copy  12, 36, $a2
    addiu $a0, $a0, 36
    lw    $t0, 28($a0)
    lw    $t1, 32($a0)
    flagtest 8f
    c2    0x1400006
    facing 8f
    c2    0x158002D
    swc2  $12, 8($a2)
    swc2  $13, 20($a2)
    swc2  $14, 32($a2)
    swc2  $20, 4($a2)
    swc2  $21, 16($a2)
    swc2  $22, 28($a2)
    link  $a2, 9
    addiu $a2, $a2, 40
8:  addiu $a3, $a3, -1
    bne   $a3, $zero, 1b
    nop
9:  jr    $ra
    move  $v0, $a2

# lit textured gouraud triangles (the index words reloaded)
    .org 0x1A80
    lit_args
0:  lw    $t0, 16($a0)
    lw    $t1, 20($a0)
    lw    $t2, 24($a0)
1:  ix    $v0, $t0, 1, $a1
    ix    $v1, $t1, 1, $a1
    ix    $at, $t2, 1, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    c2    0x280030
    rgbc
    addiu $a0, $a0, 28
    flagtest 8f
    c2    0x1400006
    facing 8f
    c2    0x158002D
    ix    $v0, $t0, 0, $a2
    ix    $v1, $t1, 0, $a2
    ix    $at, $t2, 0, $a2
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    c2    0x118043F
    link  $a3, 9
    copy2 -24, 12, -20, 24, $a3
    copy  -16, 36, $a3
    swc2  $12, 8($a3)
    swc2  $13, 20($a3)
    swc2  $14, 32($a3)
    swc2  $20, 4($a3)
    swc2  $21, 16($a3)
    swc2  $22, 28($a3)
    addiu $a3, $a3, 40
    addiu $t6, $t6, -1
    lw    $t0, 16($a0)
    lw    $t1, 20($a0)
    bne   $t6, $zero, 1b
    lw    $t2, 24($a0)
    b     9f
    nop
8:  addiu $t6, $t6, -1
    bne   $t6, $zero, 0b
    nop
9:  jr    $ra
    move  $v0, $a3

# unlit textured gouraud quads
    .org 0x1C40
    unlit_args
    lw    $t0, 36($a0)
    lw    $t1, 40($a0)
1:  ix    $v0, $t0, 0, $a1
    ix    $v1, $t0, 1, $a1
    ix    $at, $t1, 0, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    ix    $t5, $t1, 1, $a1
    c2    0x280030
    cmdword 20
    mtc2  $v0, $20
    lwc2  $21, 24($a0)
    lwc2  $22, 28($a0)
    lwc2  $6, 32($a0)
    addiu $a0, $a0, 44
    lw    $t0, 36($a0)
    lw    $t1, 40($a0)
    flagtest 8f
    c2    0x1400006
    ldv0  $t5
    facing 8f
    swc2  $12, 8($a2)
    swc2  $13, 20($a2)
    swc2  $14, 32($a2)
    c2    0x180001
    flagtest 8f
    c2    0x168002E
    copy2 -40, 12, -36, 24, $a2
    copy2 -32, 36, -28, 48, $a2
    swc2  $14, 44($a2)
    swc2  $20, 4($a2)
    swc2  $21, 16($a2)
    swc2  $22, 28($a2)
    swc2  $6, 40($a2)
    link  $a2, 12
    addiu $a2, $a2, 52
8:  addiu $a3, $a3, -1
    bne   $a3, $zero, 1b
    nop
9:  jr    $ra
    move  $v0, $a2

# lit textured gouraud quads (the index words reloaded)
    .org 0x1E00
    lit_args
0:  lw    $t0, 20($a0)
    lw    $t1, 24($a0)
    lw    $t2, 28($a0)
    lw    $t3, 32($a0)
1:  ix    $v0, $t0, 1, $a1
    ix    $v1, $t1, 1, $a1
    ix    $at, $t2, 1, $a1
    ldv0  $v0
    ldv1  $v1
    ldv2  $at
    ix    $t5, $t3, 1, $a1
    c2    0x280030
    rgbc
    addiu $a0, $a0, 36
    flagtest 8f
    c2    0x1400006
    ldv0  $t5
    facing 8f
    swc2  $12, 8($a3)
    swc2  $13, 20($a3)
    swc2  $14, 32($a3)
    c2    0x180001
    ix    $v1, $t1, 0, $a2
    ix    $at, $t2, 0, $a2
    ldv1  $v1
    ldv2  $at
    flagtest 8f
    c2    0x168002E
    ix    $v0, $t3, 0, $a2
    ldv0  $v0
    c2    0x108041B
    copy2 -32, 12, -28, 24, $a3
    copy2 -24, 36, -20, 48, $a3
    swc2  $22, 40($a3)
    ix    $v0, $t0, 0, $a2
    ldv0  $v0
    c2    0x118043F
    link  $a3, 12
    swc2  $14, 44($a3)
    swc2  $20, 4($a3)
    swc2  $21, 16($a3)
    swc2  $22, 28($a3)
    addiu $a3, $a3, 52
    addiu $t6, $t6, -1
    lw    $t0, 20($a0)
    lw    $t1, 24($a0)
    lw    $t2, 28($a0)
    bne   $t6, $zero, 1b
    lw    $t3, 32($a0)
    b     9f
    nop
8:  addiu $t6, $t6, -1
    bne   $t6, $zero, 0b
    nop
9:  jr    $ra
    move  $v0, $a3
