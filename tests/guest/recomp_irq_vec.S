// Exception handler of recomp_irq: acknowledges root counter 2's line only,
// stores counter 2 (how far past its target the delivery came), EPC and a
// delivery count, and returns to EPC. Uses k0 and k1 only.
    .set noreorder
    .set noat
    .text
    .globl irq_handler
    .type irq_handler, @function
irq_handler:
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65      // every bit but line 6 written as 1
    sw    $k0, 0x1070($k1)
    lw    $k0, 0x1120($k1)
    lui   $k1, 0x801F
    sw    $k0, 44($k1)         // GUEST_OUT[11]: counter 2 at entry
    mfc0  $k0, $14
    nop
    sw    $k0, 32($k1)         // GUEST_OUT[8]: EPC
    lw    $k0, 36($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, 36($k1)         // GUEST_OUT[9]: deliveries
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
