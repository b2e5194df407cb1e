// The CD-ROM driver's sector transfers by DMA channel 3: the transfer start
// the data-ready handler calls once per sector of a read with transfer (the
// sector's data requested, channel 3 started into the transfer address, the
// address advanced, command 0x09 after the last sector), and the two routines
// of the DMA line's interrupt chain record: the test, which counts every DMA
// interrupt while the line is enabled and pending as one finished transfer and
// delivers spec 0x10 at the last, and the follow-up that ends the interrupt.
//
// Nothing is checked: not the controller, not whether channel 3 is still busy,
// not the destination, which must hold the read's sectors. The kernel splits
// the transfer start where other code enters it, so it is written as the same
// pieces; v0 holds the I/O base 0x1F800000 from the bank selection on.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the pieces' and resume points' addresses), loads timed by their
// helpers.
#include "generated/bios/cdrom/cdrom_controller.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_cdrom_sector_transfer)

using namespace bios_cdrom;

namespace {
constexpr hw::Frame kDeliverFrame{24, {{ra, 20}}};
}  // namespace

// ---- the transfer start, piece by piece --------------------------------------------

HW_BIOS_KERNEL(00000810, kCdTransferCount, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00000810) {
  HW_BEGIN(VedoDAZU_func_00000810);
  r[v1] = 0;
  hw_cycles(ctx, 1);  // lui v1
  HW_FALL_INTO(kCdTransferCount);
  HW_END();
}

HW_BIOS_KERNEL(00000814, kCdTransferCountTest, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000814) {
  HW_BEGIN(VedoDAZU_func_00000814);
  r[v0] = hw_lw(ctx, r[v1] + kCdSectorsLeft, v0);
  hw_cycles(ctx, 1);  // nop
  HW_FALL_INTO(kCdTransferCountTest);
  HW_END();
}

// A word of 0 becomes -1 (a transfer the saved read asked for after the
// last); the branch's delay slot is the next piece's first word.
HW_BIOS_KERNEL(0000081C, kCdTransferRequest, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_0000081C) {
  HW_BEGIN(VedoDAZU_func_0000081C);
  const bool left = r[v0] != 0;
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // bne / addiu v0 (delay slot)
  HW_EXIT_TO(left ? 0x828u : 0x824u);
  HW_END();
}

// Bank 0, the status read and dropped, the data request dropped.
HW_BIOS_KERNEL(00000820, kCdTransferFlagRead, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE,
               hw_entry(0x824u, kCdTransferCountTest), hw_entry(0x828u, kCdTransferCountTest))
HW_BODY(VedoDAZU_func_00000820) {
  HW_BEGIN(VedoDAZU_func_00000820);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // addiu v0
  HW_ENTRY_AT(0x824u);
  hw_sw(ctx, kCdSectorsLeft, r[v0]);
  hw_cycles(ctx, 1);  // sw
  HW_ENTRY_AT(0x828u);
  r[v0] = kIoBase;
  hw_cycles(ctx, 1);  // lui v0
  select_bank(ctx, 0);
  r[a0] = hw_lbu(ctx, kCdIndex, a0);
  hw_sb(ctx, kCdRequest, 0);
  hw_cycles(ctx, 1);  // sb
  HW_FALL_INTO(kCdTransferFlagRead);
  HW_END();
}

HW_BIOS_KERNEL(00000838, kCdTransferBank, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000838) {
  HW_BEGIN(VedoDAZU_func_00000838);
  r[a0] = hw_lbu(ctx, kCdRequest, a0);
  HW_FALL_INTO(kCdTransferBank);
  HW_END();
}

HW_BIOS_KERNEL(0000083C, kCdTransferBus, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_0000083C) {
  HW_BEGIN(VedoDAZU_func_0000083C);
  select_bank(ctx, 0);
  HW_FALL_INTO(kCdTransferBus);
  HW_END();
}

// The sector's data requested, the bus's memory control words, the count read.
HW_BIOS_KERNEL(00000840, kCdTransferTake, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000840) {
  HW_BEGIN(VedoDAZU_func_00000840);
  r[a0] = 0x80u;
  hw_sb(ctx, kCdRequest, r[a0]);
  r[a0] = 0x00020943u;
  hw_sw(ctx, kCdBusControl, r[a0]);
  r[a0] = 0x0000132Cu;
  hw_sw(ctx, kCommonBusControl, r[a0]);
  r[a1] = hw_lw(ctx, kCdSectorsLeft, a1);
  hw_cycles(ctx, 7);  // addiu / sb / lui, ori / sw / addiu / sw
  HW_FALL_INTO(kCdTransferTake);
  HW_END();
}

HW_BIOS_KERNEL(00000860, kCdTransferDma, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT | HW_PIECE)
HW_BODY(VedoDAZU_func_00000860) {
  HW_BEGIN(VedoDAZU_func_00000860);
  r[a1] -= 1u;
  hw_sw(ctx, kCdSectorsLeft, r[a1]);
  r[a2] = hw_lw(ctx, kCdBlockWords, a2);
  r[a3] = hw_lw(ctx, kCdDmaAddress, a3);
  hw_cycles(ctx, 2);  // addiu / sw
  HW_FALL_INTO(kCdTransferDma);
  HW_END();
}

// Channel 3 started for one sector, the address advanced; after the last
// requested sector, command 0x09 (code 0xFFF) ends the read.
HW_BIOS_KERNEL(00000874, kCdDriverReset, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(0x8D8u), hw_label(0x8F0u))
HW_BODY(VedoDAZU_func_00000874) {
  HW_BEGIN(VedoDAZU_func_00000874);
  r[t0] = hw_lw(ctx, kDmaInterrupt, t0);
  r[t0] = (r[t0] & 0x00FFFFFFu) | 0x00880000u;
  hw_sw(ctx, kDmaInterrupt, r[t0]);
  r[t0] = hw_lw(ctx, kDmaControl, t0);
  r[t0] |= 0x8000u;
  hw_sw(ctx, kDmaControl, r[t0]);
  hw_sw(ctx, kDma3Address, r[a3]);
  r[t0] = 0x00010000u | r[a2];
  hw_sw(ctx, kDma3Block, r[t0]);
  r[t0] = 0x11000000u;
  hw_sw(ctx, kDma3Control, r[t0]);
  r[a3] += r[a2] << 2;
  hw_sw(ctx, kCdDmaAddress, r[a3]);
  hw_cycles(ctx, 21);  // est: the masks, the stores, the shift and add, bne / nop
  if (r[a1] != 0) HW_GOTO_AT(0x8F0u);
  HW_LABEL_AT(0x8D8u);  // the last sector: command 0x09
  r[v1] = 9;
  hw_sb(ctx, r[v0] + 0x1800u, 0);
  hw_sb(ctx, r[v0] + 0x1801u, r[v1]);
  r[v0] = 0;
  r[v1] = kReadEnd;
  hw_sw(ctx, r[v0] + kCdState, r[v1]);
  hw_cycles(ctx, 6);  // addiu v1 / sb / sb / lui v0 / ori v1 / sw
  HW_LABEL_AT(0x8F0u);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// ---- the DMA line's chain record ------------------------------------------------------

// 0 when the DMA line is not enabled and pending; else channel 3's flag
// acknowledged (every enable kept, no other flag acknowledged), one transfer
// fewer outstanding, spec 0x10 at the last; 1.
HW_BIOS_KERNEL(00000978, kCdIrqFollowUp, HW_NO_FLAGS,
               hw_label(0x990u), hw_label(0x9A4u), hw_label(0x9D8u), hw_call_reg().returns_to(0x9F8u).with_args(2),
               hw_label(0xA08u), hw_label(0xA0Cu))
HW_BODY(VedoDAZU_func_00000978) {
  HW_BEGIN(VedoDAZU_func_00000978);
  r[v0] = hw_lw(ctx, kIMask, v0);
  r[v0] &= kDmaLine;
  hw_cycles(ctx, 4);  // lui / nop / andi / beq
  if (r[v0] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 1);  // move v0 (delay slot)
    HW_GOTO_AT(0xA0Cu);
  }
  HW_LABEL_AT(0x990u);
  r[v0] = hw_lw(ctx, kIStat, v0);
  r[v0] &= kDmaLine;
  hw_cycles(ctx, 3);  // nop / andi / beq
  if (r[v0] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 1);  // move v0 (delay slot)
    HW_GOTO_AT(0xA0Cu);
  }
  HW_LABEL_AT(0x9A4u);  // one transfer finished
  r[v0] = hw_lw(ctx, kDmaInterrupt, v0);
  r[v0] = (r[v0] & 0x00FFFFFFu) | 0x88000000u;
  hw_sw(ctx, kDmaInterrupt, r[v0]);
  r[v1] = hw_lw(ctx, kCdBlocksLeft, v1);
  r[v1] -= 1u;
  hw_sw(ctx, kCdBlocksLeft, r[v1]);
  hw_cycles(ctx, 10);  // est: the base, the masks, and, or, sw, lui, addiu, sw, bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xA08u);
  HW_LABEL_AT(0x9D8u);  // the last: spec 0x10
  hw_frame_open(ctx, kDeliverFrame);
  r[a0] = kCdEventClass;
  r[v0] = kB0CallVector;
  r[t1] = kB0Deliver;
  r[a1] = 0x10u;
  hw_cycles(ctx, 5);  // lui, ori a0 / addiu v0 / addiu t1 / jalr / addiu a1 (delay slot)
  HW_CALL_REG(3, r[v0]);
  hw_frame_close(ctx, kDeliverFrame);
  hw_cycles(ctx, 2);  // est: two no-ops
  HW_LABEL_AT(0xA08u);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // addiu v0
  HW_LABEL_AT(0xA0Cu);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// The DMA line's follow-up.
constexpr FollowUp kDmaFollowUp{kCdDmaExitFlag, kDmaLine, 0xA64u, 0xA84u};
HW_BIOS_KERNEL(00000A50, kCdIrqTest, HW_NO_RESULT, HW_CD_FOLLOW_UP_POINTS(kDmaFollowUp))
HW_BODY(VedoDAZU_func_00000A50) {
  HW_BEGIN(VedoDAZU_func_00000A50);
  HW_CD_FOLLOW_UP(kDmaFollowUp)
  HW_END();
}

HW_PART_END(bios_cdrom_sector_transfer)
