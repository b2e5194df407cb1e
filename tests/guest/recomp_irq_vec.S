// Exception handler of recomp_irq: acknowledges root counter 2's line only,
// clears the software interrupt bits, stores counter 2 (how far past its
// target a delivery came) and the EPC of delivery n at GUEST_OUT[16 + n],
// counts the deliveries in GUEST_OUT[9] and returns to EPC. Uses k0 and k1
// only.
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
    mtc0  $zero, $13           // IP0 and IP1 off
    lw    $k0, 36($k1)         // n: deliveries so far
    nop
    addiu $k0, $k0, 1
    sw    $k0, 36($k1)         // GUEST_OUT[9] = n + 1
    sll   $k0, $k0, 2
    addu  $k0, $k0, $k1
    mfc0  $k1, $14
    nop
    sw    $k1, 60($k0)         // GUEST_OUT[16 + n]: EPC
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
