// Table sine and cosine of an angle in 1/4096 turns, from the first
// quadrant's 1025 entries (sine_table, entry k the sine of k/4096 of a turn):
// the sine folds the sign and calls its quadrant lookup, the cosine keeps
// its own copy of the folding. Each limit of the two-level split belongs to
// the lower range; a0 is left holding the reduced angle.
//
// Timing basis: the described steps and the routines' lengths (15, 36 and
// 40 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_table_trigonometry)

namespace {
constexpr uint32_t kSineTable = 0x8009EFF8u;  // sine_table: 1025 signed halfwords
constexpr uint32_t kTurnMask = 0xFFF;
constexpr hw::Frame kFrame{24, {{ra, 16}}};

uint32_t table(CPUState* ctx, uint32_t k) {
  hw_cycles(ctx, 3);  // est: the index's scaling, the address's halves
  return hw_lh(ctx, kSineTable + 2 * k, hw::regs::v0);
}
}  // namespace

HW_GAME(80080600, kSineQuadrant, HW_NO_FLAGS, hw_call(kSineQuadrant).with_args(1),
        hw_call(kSineQuadrant).with_args(1))
HW_BODY(func_80080600) {
  HW_BEGIN(func_80080600);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (static_cast<int32_t>(r[a0]) >= 0) {
    r[a0] &= kTurnMask;
    hw_cycles(ctx, 2);  // est: the call and the mask in its delay slot
    HW_CALL(0, kSineQuadrant);
  } else {
    // The sine is odd.
    r[a0] = (0u - r[a0]) & kTurnMask;
    hw_cycles(ctx, 3);  // est: the negation, the call and the mask in its delay slot
    HW_CALL(1, kSineQuadrant);
    r[v0] = 0u - r[v0];
    hw_cycles(ctx, 1);  // est: the negation
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 in 0..4095.
HW_GAME(8008063C, kSineQuadrant + 144, HW_LEAF)  // the entry + 144 bytes
HW_BODY(func_8008063C) {
  HW_BEGIN(func_8008063C);
  hw_cycles(ctx, 3);  // est: the bound, the compare and its branch
  if (r[a0] <= 2048) {
    hw_cycles(ctx, 3);  // est: the bound, the compare and its branch
    if (r[a0] <= 1024)
      r[v0] = table(ctx, r[a0]);
    else
      r[v0] = table(ctx, 2048 - r[a0]);
  } else {
    hw_cycles(ctx, 3);  // est: the bound, the compare and its branch
    if (r[a0] <= 3072)
      r[v0] = 0u - table(ctx, r[a0] - 2048);
    else
      r[v0] = 0u - table(ctx, 4096 - r[a0]);
    hw_cycles(ctx, 1);  // est: the negation
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(800806D0, kCosine + 160, HW_LEAF)  // the entry + 160 bytes
HW_BODY(func_800806D0) {
  HW_BEGIN(func_800806D0);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (static_cast<int32_t>(r[a0]) < 0) {
    // The cosine is even.
    r[a0] = 0u - r[a0];
    hw_cycles(ctx, 1);  // est: the negation
  }
  r[a0] &= kTurnMask;
  hw_cycles(ctx, 4);  // est: the mask, the bound, the compare and its branch
  if (r[a0] <= 2048) {
    hw_cycles(ctx, 3);  // est: the bound, the compare and its branch
    if (r[a0] <= 1024) {
      r[v0] = table(ctx, 1024 - r[a0]);
    } else {
      r[v0] = 0u - table(ctx, r[a0] - 1024);
      hw_cycles(ctx, 1);  // est: the negation
    }
  } else {
    hw_cycles(ctx, 3);  // est: the bound, the compare and its branch
    if (r[a0] <= 3072) {
      r[v0] = 0u - table(ctx, 3072 - r[a0]);
      hw_cycles(ctx, 1);  // est: the negation
    } else {
      r[v0] = table(ctx, r[a0] - 3072);
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_table_trigonometry)
