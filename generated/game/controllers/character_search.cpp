// The backward character search that closes the game's code: the last byte
// of a zero-terminated string equal to a character (its low byte, signed),
// the terminator included. The forward search lies inside the card
// transfer's exception return, whose routine holds its code.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; each walk charges its load, its
// test and its step per pass.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_character_search)

// a0 = string, a1 = character. v0 = the last equal byte's address, else 0.
// a2 = the start.
//
// No length is given for this last routine of the code: its end is the data
// that follows it, the music slot list.
HW_GAME(8009923C, kMusicSlotList, HW_LEAF)
HW_BODY(func_8009923C) {
  HW_BEGIN(func_8009923C);
  r[a2] = r[a0];
  hw_cycles(ctx, 2);  // est: the test, the copy in its delay slot
  if (r[a0] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result, the return
    HW_RETURN();
  }
  for (;;) {
    r[v0] = hw_lb(ctx, r[a0], v0);
    r[a0] += 1;
    hw_cycles(ctx, 3);  // est: the step, the test and its delay slot
    if (r[v0] == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[a0] -= 1;
  r[a1] = hw_sext8(r[a1]);
  hw_cycles(ctx, 3);  // est: the step back, the shift pair
  for (;;) {
    r[v0] = hw_lb(ctx, r[a0], v0);
    hw_cycles(ctx, 3);  // est: the compare and its delay slot, the load's shadow
    if (r[v0] == r[a1]) {
      r[v0] = r[a0];
      hw_cycles(ctx, 2);  // est: the result, the return
      HW_RETURN();
    }
    r[v0] = r[a2] < r[a0] ? 1u : 0u;
    hw_cycles(ctx, 3);  // est: the compare, the branch and the step in its delay slot
    if (r[v0] == 0) break;
    r[a0] -= 1;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_character_search)
