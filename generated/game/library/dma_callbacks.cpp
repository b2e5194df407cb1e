// The game library's DMA completion callbacks: the module's start (clears the
// slots and the DMA interrupt register, installs the handler on interrupt bit
// 3), the handler (acknowledges each channel's completion flag and calls its
// callback, then reports an error state), the callback setter and the
// module's word-wise zero fill.
//
// Every write of the DMA interrupt register keeps its low 24 bits from a fresh
// read and writes a flag as 1 only to acknowledge that channel, so pending
// completions stay pending.
//
// Timing basis: the routines' steps and lengths (19, 96, 43 and 9 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_dma_callbacks)

namespace {
constexpr uint32_t kDicrPtr = 0x800A5708u;     // the DMA interrupt register's address
constexpr uint32_t kSlots = 0x800A570Cu;       // callback words by channel
constexpr uint32_t kChannelRegsPtr = 0x800A572Cu;
constexpr uint32_t kErrorText = 0x80011D04u;
constexpr uint32_t kChannelText = 0x80011D20u;
constexpr uint32_t kChannels = 7;
constexpr uint32_t kMasterEnable = 0x00800000u;
constexpr uint32_t kDmaBit = 3;  // the DMA interrupt's bit
constexpr hw::Frame kStartFrame{24, {{ra, 16}}};
constexpr hw::Frame kHandlerFrame{48, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {ra, 40}}};
}  // namespace

// Start: returns the callback setter's address, which the manager puts in its table.
HW_GAME(800852C0, kDmaHandler, HW_NO_FLAGS, hw_call(kDmaZeroFill).with_args(2),
        hw_call(kIrqCallSetHandler).with_args(2))
HW_BODY(func_800852C0) {
  HW_BEGIN(func_800852C0);
  hw_frame_open(ctx, kStartFrame);
  r[a0] = kSlots;
  r[a1] = 8;
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(0, kDmaZeroFill);
  r[v0] = hw_lw(ctx, kDicrPtr, v0);
  hw_cycles(ctx, 2);  // est: the address half and the load's delay slot
  hw_sw(ctx, r[v0], 0);
  r[a0] = kDmaBit;
  r[a1] = kDmaHandler;
  hw_cycles(ctx, 6);  // est: the store, the arguments, the call and its delay slot
  HW_CALL(1, kIrqCallSetHandler);
  r[v0] = kSetDmaCallback;
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 3);  // est: the result's halves and the return
  HW_RETURN();
  HW_END();
}

// Handler: passes over the completion flags until none is left, channel by
// channel in ascending order; then the error report.
HW_GAME(8008530C, kSetDmaCallback, HW_NO_RESULT, hw_call_reg(), hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kGameFormattedPrint).with_args(3))
HW_BODY(func_8008530C) {
  HW_BEGIN(func_8008530C);
  hw_frame_open(ctx, kHandlerFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[s2] = hw_lw(ctx, kDicrPtr, s2);
  r[v0] = hw_lw(ctx, r[s2], v0);
  r[s0] = (r[v0] >> 24) & 0x7Fu;
  hw_cycles(ctx, 4);  // est: the shift, the mask, the test and its delay slot
  while (r[s0] != 0) {
    r[s1] = 0;
    r[s3] = kSlots;
    hw_cycles(ctx, 3);  // est: the channel and the slot address's halves
    while (r[s1] < kChannels && (r[s0] >> r[s1]) != 0) {
      hw_cycles(ctx, 3);  // est: the flag's shift, the test and its delay slot
      if ((r[s0] >> r[s1]) & 1u) {
        r[v0] = hw_lw(ctx, r[s2], v0);
        r[v1] = 0x00FFFFFFu | (1u << (24 + r[s1]));
        hw_sw(ctx, r[s2], r[v0] & r[v1]);
        r[v0] = hw_lw(ctx, r[s3], v0);
        hw_cycles(ctx, 8);  // est: the mask's constant and shift, the or, the and, the store, the test, its delay slot
        if (r[v0] != 0) {
          hw_cycles(ctx, 2);  // est: the call and its delay slot
          HW_CALL_REG(0, r[v0]);
        }
      }
      r[s1] += 1;
      r[s3] += 4;
      hw_cycles(ctx, 5);  // est: two additions, the loop's two tests
      HW_LOOP_SAFE_POINT();
    }
    r[v0] = hw_lw(ctx, r[s2], v0);
    r[s0] = (r[v0] >> 24) & 0x7Fu;
    hw_cycles(ctx, 4);  // est: the shift, the mask, the test and its delay slot
  }
  r[a1] = hw_lw(ctx, r[s2], a1);
  hw_cycles(ctx, 6);  // est: the two masks, the compares and their delay slots
  if ((r[a1] & 0xFF000000u) == 0x80000000u || (r[a1] & 0x8000u)) {
    r[a0] = kErrorText;
    hw_cycles(ctx, 4);  // est: the text's halves, the call and its delay slot
    HW_CALL(1, kGameFormattedPrint);
    r[s1] = 0;
    r[s4] = 0;
    hw_cycles(ctx, 2);  // est: the channel and its offset
    while (r[s1] < kChannels) {
      r[v0] = hw_lw(ctx, kChannelRegsPtr, v0);
      r[a2] = hw_lw(ctx, r[v0] + r[s4], a2);
      r[a0] = kChannelText;
      r[a1] = r[s1];
      hw_cycles(ctx, 7);  // est: the address halves, the addition, the arguments, the call and its delay slot
      HW_CALL(2, kGameFormattedPrint);
      r[s1] += 1;
      r[s4] += 16;
      hw_cycles(ctx, 4);  // est: two additions, the compare and the branch
    }
  }
  hw_frame_close(ctx, kHandlerFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Callback setter: the word is stored before the channel is enabled and
// cleared before it is disabled; the master enable is set either way; an
// unchanged routine writes nothing.
HW_GAME(8008548C, kDmaZeroFill, HW_LEAF)
HW_BODY(func_8008548C) {
  HW_BEGIN(func_8008548C);
  r[t0] = kSlots + (r[a0] << 2);
  hw_cycles(ctx, 3);  // est: the shift and the address's halves
  r[v0] = hw_lw(ctx, r[t0], v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its delay slot
  if (r[v0] != r[a1]) {
    r[t1] = hw_lw(ctx, kDicrPtr, t1);
    r[t2] = 1u << (16 + r[a0]);
    hw_cycles(ctx, 4);  // est: the address half, the bit's shift, the test and its delay slot
    if (r[a1] != 0) {
      hw_sw(ctx, r[t0], r[a1]);
      r[v1] = hw_lw(ctx, r[t1], v1);
      hw_sw(ctx, r[t1], (r[v1] & 0x00FFFFFFu) | r[t2] | kMasterEnable);
      hw_cycles(ctx, 7);  // est: the store, the mask's halves, the and, two ors, the store
    } else {
      hw_sw(ctx, r[t0], 0);
      r[v1] = hw_lw(ctx, r[t1], v1);
      hw_sw(ctx, r[t1], ((r[v1] & 0x00FFFFFFu) | kMasterEnable) & ~r[t2]);
      hw_cycles(ctx, 8);  // est: the store, the masks' halves, the and, the or, the not, the and, the store
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Zero fill: a1 words (unsigned, none for 0) from a0 upwards.
HW_GAME(80085538, 0x80085538u + 4 * 9, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 9 instructions
HW_BODY(func_80085538) {
  HW_BEGIN(func_80085538);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (r[a1] != 0) {
    hw_sw(ctx, r[a0], 0);
    r[a1] -= 1;
    r[a0] += 4;
    hw_cycles(ctx, 4);  // est: the store, two additions and the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_dma_callbacks)
