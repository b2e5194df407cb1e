// The script interpreter's shared routines on the current object: ending the
// object's turn for this frame, reading a halfword operand that may stand for
// the object itself, and an empty routine.
//
// Timing basis: the routines' descriptions give the steps, not the listings;
// each routine is charged the instructions those steps take in the R3000 code
// a compiler makes of them (loads timed by their helpers), erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_script_object_record)

namespace {
constexpr uint32_t kSelfValue = 16;      // s16: stands for the object where an operand is negative
constexpr uint32_t kRunFlag = 184;       // s16: cleared to end the object's turn
constexpr uint32_t kFrameCounter = 186;  // u16: frames counted towards the threshold
}  // namespace

// End turn: clears the run flag, counts the frame counter one down and returns
// the counter minus 1 (as an unsigned halfword minus 1: -1 for a counter of 0).
HW_GAME(800213BC, kHalfwordOrSelf, HW_LEAF)
HW_BODY(func_800213BC) {
  HW_BEGIN(func_800213BC);
  r[v1] = hw_lw(ctx, kCurrentObject, v1);
  r[v0] = hw_lhu(ctx, r[v1] + kFrameCounter, v0);
  hw_sh(ctx, r[v1] + kRunFlag, 0);
  r[v0] = r[v0] - 1u;
  hw_sh(ctx, r[v1] + kFrameCounter, r[v0]);
  hw_cycles(ctx, 5);  // est: the two stores, the subtraction, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Halfword or self: the signed halfword at a0 when it is 0 or more, else the
// current object's self value (signed).
HW_GAME(800213DC, kEmptyScriptRoutine, HW_LEAF)
HW_BODY(func_800213DC) {
  HW_BEGIN(func_800213DC);
  r[v0] = hw_lh(ctx, r[a0], v0);
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[v1] = hw_lw(ctx, kCurrentObject, v1);
    r[v0] = hw_lh(ctx, r[v1] + kSelfValue, v0);
  }
  hw_cycles(ctx, 4);  // est: the test, its delay slot, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// An empty routine: returns at once.
HW_GAME(80021404, 0x8002140Cu, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80021404) {
  HW_BEGIN(func_80021404);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_script_object_record)
