// The eight response bytes of one controller event copied between the
// streaming library's records and its callers' buffers, byte by byte (any
// alignment); a missing source counts as an empty result.
//
// Timing basis: the routine's steps and length (72 bytes), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_result_copy)

// a0 the destination or 0, a1 the source or 0. Without a source only the
// destination's first byte becomes 0; without a destination nothing is written.
HW_GAME(800933E0, 0x800933E0u + 72, HW_LEAF | HW_NO_RESULT)  // the entry + 72 bytes
HW_BODY(func_800933E0) {
  HW_BEGIN(func_800933E0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a1] == 0) {
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a0] != 0) {
      hw_sb(ctx, r[a0], 0);
      hw_cycles(ctx, 1);  // est: the store
    }
  } else {
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a0] != 0) {
      r[v0] = 0;
      hw_cycles(ctx, 1);  // est: the index
      do {
        r[v1] = hw_lbu(ctx, r[a1] + r[v0], v1);
        hw_sb(ctx, r[a0] + r[v0], r[v1]);
        r[v0] += 1;
        hw_cycles(ctx, 6);  // est: two address sums, the store, the step, the bound and its branch
        HW_LOOP_SAFE_POINT();
      } while (r[v0] < 8u);
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_result_copy)
