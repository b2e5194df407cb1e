// Vertical-blank handler of frame_vsync: acknowledges line 0, counts the
// blank in g_vblank_count and returns to EPC. Uses k0 and k1 only.
    .set noreorder
    .set noat
    .text
    .globl vblank_handler
    .type vblank_handler, @function
vblank_handler:
    lui   $k1, 0x1F80
    addiu $k0, $zero, -2       // every bit but line 0 written as 1
    sw    $k0, 0x1070($k1)
    lui   $k1, %hi(g_vblank_count)
    lw    $k0, %lo(g_vblank_count)($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, %lo(g_vblank_count)($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
