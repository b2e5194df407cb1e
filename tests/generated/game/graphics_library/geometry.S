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
