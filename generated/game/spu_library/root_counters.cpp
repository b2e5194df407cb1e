// The sound library's root-counter and interrupt-mask routines: a counter's
// programming, read, clear, and its interrupt-mask bit set or cleared. The
// hardware is reached through the two base words of the library's data;
// counters 0-2 have registers (value +0, mode +4, target +8 at 16 x n).
//
// Timing basis: the routines' steps and lengths (39, 14, 12, 13 and 13
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_root_counters)

namespace {
constexpr uint32_t kCounterBasePtr = 0x800A579Cu;  // word: the root-counter register block
constexpr uint32_t kIrqBasePtr = 0x800A5798u;      // word: the interrupt controller, mask at +4
constexpr uint32_t kCounterIrqBits = 0x800A57A0u;  // words: each counter's interrupt-mask bits
constexpr uint32_t kCounters = 3;
constexpr uint32_t kMode = 4, kTarget = 8;
}  // namespace

// Stops the counter, sets the target, then writes the mode built from the
// flags (0x1 clock source off, 0x10 counter 0/1's extra bit, 0x1000 interrupt).
HW_GAME(80085A60, kRootCounterRead, HW_LEAF)
HW_BODY(func_80085A60) {
  HW_BEGIN(func_80085A60);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if (r[a0] >= kCounters) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }
  r[v1] = hw_lw(ctx, kCounterBasePtr, v1);
  r[a0] <<= 4;
  r[v1] += r[a0];
  hw_sh(ctx, r[v1] + kMode, 0);
  hw_sh(ctx, r[v1] + kTarget, r[a1]);
  r[v1] = 0x48;
  hw_cycles(ctx, 6);  // est: the shift, the sum, two stores, the mode's base, the counter test
  if ((r[a0] >> 4) < 2) {
    hw_cycles(ctx, 2);  // est: the flag test and its branch
    if (r[a2] & 0x10u) r[v1] = 0x49;
    hw_cycles(ctx, 2);  // est: the flag test and its branch
    if ((r[a2] & 0x1u) == 0) r[v1] |= 0x100u;
  } else {
    hw_cycles(ctx, 2);  // est: the flag test and its branch
    if ((r[a2] & 0x1u) == 0) r[v1] = 0x248;
  }
  hw_cycles(ctx, 2);  // est: the flag test and its branch
  if (r[a2] & 0x1000u) r[v1] |= 0x10u;
  r[v0] = hw_lw(ctx, kCounterBasePtr, v0);
  r[v0] += r[a0];
  hw_sh(ctx, r[v0] + kMode, r[v1]);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: the sum, the store, the result, the return
  HW_RETURN();
  HW_END();
}

// The counter's current value, unsigned; 0 for a number of 3 or more.
HW_GAME(80085AFC, kRootCounterIrqOn, HW_LEAF)
HW_BODY(func_80085AFC) {
  HW_BEGIN(func_80085AFC);
  r[a0] &= 0xFFFFu;
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if (r[a0] < kCounters) {
    r[v0] = hw_lw(ctx, kCounterBasePtr, v0);
    r[v0] = hw_lhu(ctx, r[v0] + (r[a0] << 4), v0);
    hw_cycles(ctx, 2);  // est: the shift and the sum
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The counter's mask bits ORed into the interrupt mask, whatever the number;
// the result says whether the number was below 3.
HW_GAME(80085B34, kRootCounterIrqOff, HW_LEAF)
HW_BODY(func_80085B34) {
  HW_BEGIN(func_80085B34);
  r[a0] &= 0xFFFFu;
  r[v1] = hw_lw(ctx, kIrqBasePtr, v1);
  r[v0] = hw_lw(ctx, kCounterIrqBits + (r[a0] << 2), v0);
  r[a1] = hw_lw(ctx, r[v1] + 4, a1);
  hw_sw(ctx, r[v1] + 4, r[a1] | r[v0]);
  r[v0] = r[a0] < kCounters ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: the mask, the index, the or, the store, the compare, the return
  HW_RETURN();
  HW_END();
}

// The counter's mask bits cleared in the interrupt mask; always 1.
HW_GAME(80085B64, kRootCounterClear, HW_LEAF)
HW_BODY(func_80085B64) {
  HW_BEGIN(func_80085B64);
  r[a0] &= 0xFFFFu;
  r[v1] = hw_lw(ctx, kIrqBasePtr, v1);
  r[v0] = hw_lw(ctx, kCounterIrqBits + (r[a0] << 2), v0);
  r[a1] = hw_lw(ctx, r[v1] + 4, a1);
  hw_sw(ctx, r[v1] + 4, r[a1] & ~r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 7);  // est: the mask, the index, the complement, the and, the store, the result, the return
  HW_RETURN();
  HW_END();
}

// The counter's current value set to 0; 0 for a number of 3 or more.
HW_GAME(80085B98, 0x80085B98u + 52, HW_LEAF)  // the entry + its 52 bytes
HW_BODY(func_80085B98) {
  HW_BEGIN(func_80085B98);
  r[a0] &= 0xFFFFu;
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if (r[a0] < kCounters) {
    r[v0] = hw_lw(ctx, kCounterBasePtr, v0);
    hw_sh(ctx, r[v0] + (r[a0] << 4), 0);
    r[v0] = 1;
    hw_cycles(ctx, 4);  // est: the shift, the sum, the store, the result
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_root_counters)
