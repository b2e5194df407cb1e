// Putting the RAM-resident kernel in place: the kernel image from ROM
// 0xBFC1E4D4 to RAM 0x500 with its data cleared from 0x4BA0 (both lengths
// are words of the ROM), the A0 table from the image to RAM 0x200, and the
// 16-byte vector stubs copied to RAM 0x80, 0xA0, 0xB0 and 0xC0. With them the
// calls that answer the B0 and C0 table addresses (after the patch scan over
// the calling code) and the fill of A0 entries from B0 entries.
//
// Timing basis: the instruction shapes the documentation gives, one cycle per
// instruction, loads timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_kernel_install)

namespace {
constexpr uint32_t kCopy = 0xBFC085D8u, kFill = 0xBFC086C4u;
constexpr uint32_t kStubCopy = 0xBFC05AFCu;
constexpr uint32_t kPatchScan = 0xBFC07E84u;
constexpr uint32_t kB0Table = 0x49CCu, kC0Table = 0x494Cu, kA0Table = 0x200u;
}  // namespace

// Kernel image install: copy, then a tail jump to the fill (which returns to
// this routine's caller with v0 = 0x4BA0).
HW_BIOS_ROM(1FC05E10, 0xBFC05E54u, 0, hw_call(kCopy).returns_to(0xBFC05E34u))
HW_BODY(VedoDAZU_func_1FC05E10) {
  HW_BEGIN(VedoDAZU_func_1FC05E10);
  r[v0] = 0xBFC10000u;
  r[a2] = hw_lw(ctx, r[v0] - 0x69FCu, a2);  // the copy length at 0xBFC09604
  r[a1] = 0xBFC1E4D4u;
  r[a0] = 0;
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[a0] += 0x500u;
  hw_cycles(ctx, 8);  // lui / lui / addiu / move / addiu / sw / jal / addiu (delay slot)
  HW_CALL(0, kCopy);
  r[v0] = 0xBFC10000u;
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[a0] = 0;
  r[a2] = hw_lw(ctx, r[v0] - 0x69F8u, a2);  // the clear length at 0xBFC09608
  r[a1] = 0;
  r[a0] = 0x4BA0u;
  r[sp] += 24;
  hw_cycles(ctx, 6);  // lui / move / move / addiu / j / addiu (delay slot)
  HW_EXIT_TO(kFill);
  HW_END();
}

// A0 table install: the image's table at RAM 0x464C, 0x300 bytes, to RAM 0x200.
HW_BIOS_ROM(1FC05E54, 0xBFC05E6Cu, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05E54) {
  HW_BEGIN(VedoDAZU_func_1FC05E54);
  r[a1] = 0x464Cu;
  r[a0] = 0;
  r[a2] = 0x300u;
  r[a0] += kA0Table;
  hw_cycles(ctx, 5);
  HW_EXIT_TO(kCopy);
  HW_END();
}

// 16-byte stub copy: four words from a0 to a1, the first first; v0 = 16.
HW_BIOS_ROM(1FC05AFC, 0xBFC05B24u, HW_LEAF, hw_label(0xBFC05B04u), hw_label(0xBFC05B1Cu))
HW_BODY(VedoDAZU_func_1FC05AFC) {
  HW_BEGIN(VedoDAZU_func_1FC05AFC);
  r[v0] = 0;
  r[v1] = 16;
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC05B04u);
  r[a2] = r[v0] + r[a0];
  r[a3] = hw_lw(ctx, r[a2], a3);
  r[a2] = r[v0] + r[a1];
  r[v0] += 4;
  hw_sw(ctx, r[a2], r[a3]);  // the branch's delay slot
  hw_cycles(ctx, 5);          // addu / addu / addiu / bne / sw
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC05B04u);
  HW_LABEL_AT(0xBFC05B1Cu);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// Call-vector install: the A0, B0 and C0 stubs to RAM 0xA0, 0xB0, 0xC0.
HW_BIOS_ROM(1FC05B24, 0xBFC05B64u, 0,
            hw_call(kStubCopy).with_args(2).returns_to(0xBFC05B3Cu),
            hw_call(kStubCopy).with_args(2).returns_to(0xBFC05B4Cu))
HW_BODY(VedoDAZU_func_1FC05B24) {
  HW_BEGIN(VedoDAZU_func_1FC05B24);
  r[a0] = 0xBFC00000u;
  r[sp] -= 24;
  r[a1] = 0xA0u;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[a0] += 0x6960u;
  hw_cycles(ctx, 6);  // lui / addiu / addiu / sw / jal / addiu (delay slot)
  HW_CALL(0, kStubCopy);
  r[a0] = 0xBFC00000u;
  r[a1] = 0xB0u;
  r[a0] += 0x6970u;
  hw_cycles(ctx, 4);
  HW_CALL(1, kStubCopy);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[a0] = 0xBFC00000u;
  r[a1] = 0xC0u;
  r[a0] += 0x6980u;
  r[sp] += 24;
  hw_cycles(ctx, 5);  // lui / addiu / addiu / j / addiu (delay slot)
  HW_EXIT_TO(kStubCopy);  // the copy returns to this routine's caller
  HW_END();
}

// Exception-vector install: the exception stub to RAM 0x80.
HW_BIOS_ROM(1FC05B64, 0xBFC05B74u, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05B64) {
  HW_BEGIN(VedoDAZU_func_1FC05B64);
  r[a0] = 0xBFC00000u;
  r[a1] = 0x80u;
  r[a0] += 0x6950u;
  hw_cycles(ctx, 4);
  HW_EXIT_TO(kStubCopy);
  HW_END();
}

// B0 and C0 table addresses: the patch scan gets the caller's return address
// and the table's number; its result is dropped.
#define TABLE_ADDRESS(HEX, END, RET, WHICH, TABLE)                                   \
  HW_BIOS_ROM(HEX, END, 0, hw_call(kPatchScan).with_args(2).returns_to(RET))         \
  HW_BODY(VedoDAZU_func_##HEX) {                                                     \
    HW_BEGIN(VedoDAZU_func_##HEX);                                                   \
    r[sp] -= 24;                                                                     \
    hw_sw(ctx, r[sp] + 20, r[ra]);                                                   \
    r[a0] = r[ra];                                                                   \
    r[a1] = (WHICH);                                                                 \
    hw_cycles(ctx, 5); /* addiu / sw / move / jal / addiu (delay slot) */            \
    HW_CALL(0, kPatchScan);                                                          \
    r[ra] = hw_lw(ctx, r[sp] + 20, ra);                                              \
    r[v0] = (TABLE);                                                                 \
    r[sp] += 24;                                                                     \
    hw_cycles(ctx, 4); /* nop / addiu / jr / addiu (delay slot) */                   \
    HW_RETURN();                                                                     \
    HW_END();                                                                        \
  }

TABLE_ADDRESS(1FC05BB0, 0xBFC05BD8u, 0xBFC05BC4u, 0u, kB0Table)
TABLE_ADDRESS(1FC05BD8, 0xBFC05C00u, 0xBFC05BECu, 1u, kC0Table)
#undef TABLE_ADDRESS

// A0 fill from B0: A0 0x00-0x09 = B0 0x32-0x3B, A0 0x3B-0x3E = B0 0x3C-0x3F,
// then bit 0 set in A0 entry 0x0B. v0 = 0x200.
HW_BIOS_ROM(1FC05C14, 0xBFC05C8Cu, HW_LEAF, hw_label(0xBFC05C30u), hw_label(0xBFC05C48u))
HW_BODY(VedoDAZU_func_1FC05C14) {
  HW_BEGIN(VedoDAZU_func_1FC05C14);
  r[v1] = kB0Table;
  r[v0] = kA0Table;
  r[a1] = 0;
  r[a0] = r[v1];
  r[a2] = 40;
  hw_cycles(ctx, 7);
  HW_LABEL_AT(0xBFC05C30u);  // 0xBFC05C30: ten words
  r[t0] = hw_lw(ctx, r[v1] + 200, t0);
  r[a3] = r[v0] + r[a1];
  r[a1] += 4;
  hw_sw(ctx, r[a3], r[t0]);
  r[v1] += 4;  // the branch's delay slot
  hw_cycles(ctx, 5);
  if (r[a1] != r[a2]) HW_GOTO_AT(0xBFC05C30u);
  HW_LABEL_AT(0xBFC05C48u);  // 0xBFC05C48: four more, each a load, a no-op and a store
  for (uint32_t k = 0; k < 4; k++) {
    r[v1] = hw_lw(ctx, r[a0] + 240 + 4 * k, v1);
    hw_sw(ctx, r[v0] + 236 + 4 * k, r[v1]);
    hw_cycles(ctx, 2);
  }
  r[v1] = hw_lw(ctx, r[v0] + 44, v1);
  r[v1] |= 1u;
  hw_sw(ctx, r[v0] + 44, r[v1]);  // the return's delay slot
  hw_cycles(ctx, 4);               // nop / ori / jr / sw
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_services_kernel_install)
