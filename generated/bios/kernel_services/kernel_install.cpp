// Putting the RAM-resident kernel in place: the kernel image from ROM
// 0xBFC1E4D4 to RAM 0x500 with its data cleared from 0x4BA0 (both lengths
// are words of the ROM), the A0 table from the image to RAM 0x200, and the
// 16-byte vector stubs copied to RAM 0x80, 0xA0, 0xB0 and 0xC0. With them the
// calls that answer the B0 and C0 table addresses (after the patch scan over
// the calling code) and the fill of A0 entries from B0 entries.
//
// Timing basis: the instruction shapes the documentation gives, one cycle per
// instruction, loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_kernel_install)

namespace {
constexpr hw::Frame kFrame{24, {{ra, 20}}};
}  // namespace

// Kernel image install: copy, then a tail jump to the fill (which returns to
// this routine's caller with v0 = 0x4BA0).
HW_BIOS_ROM(1FC05E10, kInstallA0Table, HW_NO_FLAGS, hw_call(kBlockCopy).returns_to(0xBFC05E34u))
HW_BODY(VedoDAZU_func_1FC05E10) {
  HW_BEGIN(VedoDAZU_func_1FC05E10);
  r[v0] = 0xBFC10000u;
  r[a2] = hw_lw(ctx, r[v0] - 0x69FCu, a2);  // the copy length at 0xBFC09604
  r[a1] = kKernelImageRom;
  r[a0] = 0;
  hw_cycles(ctx, 4);  // lui / lui / addiu / move
  hw_frame_open(ctx, kFrame);
  r[a0] = kKernelImage;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL(0, kBlockCopy);
  // The frame's release is the tail jump's delay slot, behind the second length.
  r[v0] = 0xBFC10000u;
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[a0] = 0;
  r[a2] = hw_lw(ctx, r[v0] - 0x69F8u, a2);  // the clear length at 0xBFC09608
  r[a1] = 0;
  r[a0] = kKernelData;
  r[sp] += 24;
  hw_cycles(ctx, 6);  // lui / move / move / addiu / j / addiu (delay slot)
  HW_EXIT_TO(kBlockFill);
  HW_END();
}

// A0 table install: the image's table, 0x300 bytes, to RAM 0x200.
HW_BIOS_ROM(1FC05E54, 0xBFC05E6Cu, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05E54) {
  HW_BEGIN(VedoDAZU_func_1FC05E54);
  r[a1] = kA0TableImage;
  r[a2] = 0x300u;
  r[a0] = kA0Table;
  hw_cycles(ctx, 5);  // addiu / move / addiu / j / addiu (delay slot)
  HW_EXIT_TO(kBlockCopy);
  HW_END();
}

// 16-byte stub copy: four words from a0 to a1, the first first; v0 = 16.
HW_BIOS_ROM(1FC05AFC, kInstallCallVectors, HW_LEAF, hw_label(0xBFC05B04u), hw_label(0xBFC05B1Cu))
HW_BODY(VedoDAZU_func_1FC05AFC) {
  HW_BEGIN(VedoDAZU_func_1FC05AFC);
  r[v0] = 0;
  r[v1] = 16;
  hw_cycles(ctx, 2);  // move / addiu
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
HW_BIOS_ROM(1FC05B24, kInstallExceptionVector, HW_NO_FLAGS,
            hw_call(kCopyVectorStub).with_args(2).returns_to(0xBFC05B3Cu),
            hw_call(kCopyVectorStub).with_args(2).returns_to(0xBFC05B4Cu))
HW_BODY(VedoDAZU_func_1FC05B24) {
  HW_BEGIN(VedoDAZU_func_1FC05B24);
  hw_frame_open(ctx, kFrame);
  r[a1] = kA0CallVector;
  r[a0] = kA0CallStub;
  hw_cycles(ctx, 4);  // lui / addiu / jal / addiu (delay slot)
  HW_CALL(0, kCopyVectorStub);
  r[a1] = kB0CallVector;
  r[a0] = kB0CallStub;
  hw_cycles(ctx, 4);  // lui / addiu / jal / addiu (delay slot)
  HW_CALL(1, kCopyVectorStub);
  hw_frame_close(ctx, kFrame);  // its release is the tail jump's delay slot
  r[a1] = kC0CallVector;
  r[a0] = kC0CallStub;
  hw_cycles(ctx, 4);  // lui / addiu / addiu / j
  HW_EXIT_TO(kCopyVectorStub);  // the copy returns to this routine's caller
  HW_END();
}

// Exception-vector install: the exception stub to RAM 0x80.
HW_BIOS_ROM(1FC05B64, kSetDefaultExitBuffer, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05B64) {
  HW_BEGIN(VedoDAZU_func_1FC05B64);
  r[a1] = kExceptionVector;
  r[a0] = kExceptionStub;
  hw_cycles(ctx, 4);  // lui / addiu / j / addiu (delay slot)
  HW_EXIT_TO(kCopyVectorStub);
  HW_END();
}

namespace {
// The B0 and C0 table addresses: the table's number for the patch scan, the
// answer, and the scan's return point.
struct TableAddress {
  uint32_t which, table;
  uint32_t scanned;
};
constexpr TableAddress kB0Address{0u, kB0Table, 0xBFC05BC4u};
constexpr TableAddress kC0Address{1u, kC0Table, 0xBFC05BECu};
}  // namespace

// The patch scan gets the caller's return address and the table's number;
// its result is dropped.
#define KERNEL_TABLE_ADDRESS(P)                                \
  hw_frame_open(ctx, kFrame);                                  \
  r[a0] = r[ra];                                               \
  r[a1] = P.which;                                             \
  hw_cycles(ctx, 3); /* move / jal / addiu (delay slot) */     \
  HW_CALL(0, kPatchScan);                                      \
  hw_frame_close(ctx, kFrame);                                 \
  r[v0] = P.table;                                             \
  hw_cycles(ctx, 3); /* nop / addiu / jr */                    \
  HW_RETURN();

HW_BIOS_ROM(1FC05BB0, kGetC0Table, HW_NO_FLAGS, hw_call(kPatchScan).with_args(2).returns_to(kB0Address.scanned))
HW_BODY(VedoDAZU_func_1FC05BB0) {
  HW_BEGIN(VedoDAZU_func_1FC05BB0);
  KERNEL_TABLE_ADDRESS(kB0Address)
  HW_END();
}

HW_BIOS_ROM(1FC05BD8, kDecimalNumber, HW_NO_FLAGS, hw_call(kPatchScan).with_args(2).returns_to(kC0Address.scanned))
HW_BODY(VedoDAZU_func_1FC05BD8) {
  HW_BEGIN(VedoDAZU_func_1FC05BD8);
  KERNEL_TABLE_ADDRESS(kC0Address)
  HW_END();
}

#undef KERNEL_TABLE_ADDRESS

// A0 fill from B0: A0 0x00-0x09 = B0 0x32-0x3B, A0 0x3B-0x3E = B0 0x3C-0x3F,
// then bit 0 set in A0 entry 0x0B. v0 = 0x200.
HW_BIOS_ROM(1FC05C14, kReportUnimplementedCall, HW_LEAF, hw_label(0xBFC05C30u), hw_label(0xBFC05C48u))
HW_BODY(VedoDAZU_func_1FC05C14) {
  HW_BEGIN(VedoDAZU_func_1FC05C14);
  r[v1] = kB0Table;
  r[v0] = kA0Table;
  r[a1] = 0;
  r[a0] = r[v1];
  r[a2] = 40;
  hw_cycles(ctx, 7);  // est: the five set-ups, the seven words up to the loop head
  HW_LABEL_AT(0xBFC05C30u);  // ten words
  r[t0] = hw_lw(ctx, r[v1] + 200, t0);
  r[a3] = r[v0] + r[a1];
  r[a1] += 4;
  hw_sw(ctx, r[a3], r[t0]);
  r[v1] += 4;  // the branch's delay slot
  hw_cycles(ctx, 5);  // addu / addiu / sw / bne / addiu
  if (r[a1] != r[a2]) HW_GOTO_AT(0xBFC05C30u);
  HW_LABEL_AT(0xBFC05C48u);  // four more, each a load, a no-op and a store
  for (uint32_t k = 0; k < 4; k++) {
    r[v1] = hw_lw(ctx, r[a0] + 240 + 4 * k, v1);
    hw_sw(ctx, r[v0] + 236 + 4 * k, r[v1]);
    hw_cycles(ctx, 2);  // nop / sw
  }
  r[v1] = hw_lw(ctx, r[v0] + 44, v1);
  r[v1] |= 1u;
  hw_sw(ctx, r[v0] + 44, r[v1]);  // the return's delay slot
  hw_cycles(ctx, 4);               // nop / ori / jr / sw
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_services_kernel_install)
