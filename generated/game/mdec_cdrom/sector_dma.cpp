// The stream writer's two movers: a DMA channel programmed for a transfer
// out of the CD-ROM drive and started once the drive has data waiting, and a
// word copy from memory to memory (the memory-source mode).
//
// The channel's own registers are addressed directly (0x1F801080 + 16 ch and
// on); the DMA control and interrupt registers and the CD-ROM status through
// the address words of GameStreamPorts.
//
// Timing basis: the routines' steps and lengths (106 and 11 words),
// estimated per stretch; loads timed by their helpers; each pass of the
// bounded busy poll charged at least the guest loop's instructions.
#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_sector_dma)

namespace {
using namespace stream_ring;
constexpr uint32_t kChannelAddress = 0x1F801080u, kChannelBlock = 0x1F801084u, kChannelControl = 0x1F801088u;
constexpr uint32_t kBusyFormat = 0x800119F4u;
constexpr uint32_t kBusyPolls = 0x10000u;
constexpr hw::Frame kStartFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {ra, 44}}};
}  // namespace

// a0 channel, a1 address, a2 block count, a3 block size, sp+16 the control
// value, byte sp+20 the interrupt flag (1 enables the channel's completion
// interrupt, anything else disables it).
HW_GAME(80082CC8, kStreamFrameComplete, HW_NO_RESULT, hw_call(kGameFormattedPrint).with_args(2))
HW_BODY(func_80082CC8) {
  HW_BEGIN(func_80082CC8);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[s2] = r[a1];
  r[s3] = r[a2];
  r[s4] = r[a3];
  r[s1] = hw_lbu(ctx, r[sp] + 68, s1);
  r[a1] = r[s0] << 4;
  hw_cycles(ctx, 7);  // est: four moves, the shift, the register's halves
  r[v0] = hw_lw(ctx, kChannelControl + r[a1], v0);
  hw_cycles(ctx, 4);  // est: the bit's half, the and, the branch and its delay slot
  if (r[v0] & kChannelBusy) {
    r[v1] = 0;
    hw_cycles(ctx, 1);  // est: the counter
    while (true) {
      // One pass: the limit's test, the read, the count, the bit's test.
      hw_cycles(ctx, 4);  // est: the limit's half, the compare, its delay slot, the register's sum
      if (r[v1] == kBusyPolls) {
        r[a1] = hw_lw(ctx, kChannelControl + (r[s0] << 4), a1);
        r[a0] = kBusyFormat;
        hw_cycles(ctx, 6);  // est: the shift, the register's halves, the format's halves, the call
        HW_CALL(0, kGameFormattedPrint);
        break;
      }
      r[v0] = hw_lw(ctx, kChannelControl + r[a1], v0);
      r[v1] += 1;
      hw_cycles(ctx, 5);  // est: the step, the bit's half, the and, the branch and its delay slot
      if (!(r[v0] & kChannelBusy)) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  // The channel's interrupt enable: byte +2 of the interrupt register.
  r[a0] = hw_lw(ctx, kDmaInterrupt, a0);
  r[v1] = hw_lbu(ctx, r[a0] + 2, v1);
  r[v0] = 1u << (r[s0] & 31u);
  hw_cycles(ctx, 6);  // est: the address half, the bit, the flag's constant, the compare, its delay slot
  if (r[s1] == 1) {
    r[v1] |= r[v0];
    hw_cycles(ctx, 1);  // est: the or
  } else {
    r[v1] &= ~r[v0];
    hw_cycles(ctx, 2);  // est: the complement, the and
  }
  hw_sb(ctx, r[a0] + 2, r[v1]);
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_sw(ctx, r[sp] + 16, r[v0]);
  hw_cycles(ctx, 2);  // est: the two stores
  // The channel: enabled, address, block control.
  r[a0] = hw_lw(ctx, kDmaEnable, a0);
  r[v0] = hw_lw(ctx, r[a0], v0);
  r[v0] |= 1u << (((r[s0] << 2) + 3) & 31u);
  hw_sw(ctx, r[a0], r[v0]);
  hw_sw(ctx, kChannelAddress + (r[s0] << 4), r[s2]);
  hw_sw(ctx, kChannelBlock + (r[s0] << 4), (r[s3] << 16) | r[s4]);
  hw_cycles(ctx, 14);  // est: the bit's shifts and or, three stores, the registers' sums and halves, the block word
  // No time-out: the writer calls only after the drive announced a sector.
  while (true) {
    r[v0] = hw_lw(ctx, kCdIndexPort, v0);
    r[v0] = hw_lbu(ctx, r[v0], v0);
    hw_cycles(ctx, 4);  // est: the address half, the and, the branch and its delay slot
    if (r[v0] & kDataWaiting) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lw(ctx, r[sp] + 64, v0);
  hw_cycles(ctx, 3);  // est: the register's sum and halves
  hw_sw(ctx, kChannelControl + (r[s0] << 4), r[v0]);
  r[v0] = hw_lw(ctx, kChannelControl + (r[s0] << 4), v0);
  hw_sw(ctx, r[sp] + 16, r[v0]);
  hw_cycles(ctx, 2);  // est: the two stores
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Copies a2 words from a1 to a0 in ascending order; a0 and a1 are left past
// the copy.
HW_GAME(80082C9C, kCdDmaStart, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80082C9C) {
  HW_BEGIN(func_80082C9C);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a2] != 0) {
    r[v1] = 0;
    hw_cycles(ctx, 1);  // est: the counter
    do {
      r[v0] = hw_lw(ctx, r[a1], v0);
      r[a1] += 4;
      r[v1] += 1;
      hw_sw(ctx, r[a0], r[v0]);
      r[a0] += 4;
      hw_cycles(ctx, 6);  // est: the steps, the store, the compare, the branch back
      if (!(r[v1] < r[a2])) break;
      HW_LOOP_SAFE_POINT();
    } while (true);
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_sector_dma)
