// The card library's step-routine stack: four levels, each a step routine
// word and a 16-byte level record; the reset empties it, the push adds a
// routine with a cleared record (a fifth is refused with a message), the run
// calls the top routine with its record and pops it when it reports that it
// has finished, the empty test reads the level index's sign.
//
// Timing basis: the described steps and the routines' lengths (4, 31, 27 and
// 4 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_step_routine_stack)

namespace {
using namespace card_record;
constexpr uint32_t kLevel = 0x800A6244u;     // s32: the top level, -1 when empty
constexpr uint32_t kRoutines = 0x800E85D0u;  // the step routine of each level
constexpr uint32_t kLevels = 4;
constexpr uint32_t kMsgFull = 0x80011FF4u;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
}  // namespace

HW_GAME(8008F8D4, kMemCardStackPush, HW_LEAF)
HW_BODY(func_8008F8D4) {
  HW_BEGIN(func_8008F8D4);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the constant, the address half
  hw_sw(ctx, kLevel, r[v0]);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8008F8E4, kMemCardStackRun, HW_NO_FLAGS, hw_call(kGameFormattedPrint))
HW_BODY(func_8008F8E4) {
  HW_BEGIN(func_8008F8E4);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kLevel, v0);
  hw_frame_open(ctx, kFrame);
  r[a2] = r[v0] + 1;
  hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
  if (static_cast<int32_t>(r[a2]) >= static_cast<int32_t>(kLevels)) {
    r[a0] = kMsgFull;
    hw_cycles(ctx, 3);  // est: the message's halves and the call
    HW_CALL(0, kGameFormattedPrint);
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 2);  // est: the jump to the end, the return
    HW_RETURN();
  }
  r[a1] = 3;
  r[v1] = kLevelRecords + 12 + r[a2] * kLevelSize;
  r[v0] = r[a2] * 4;
  hw_sw(ctx, kLevel, r[a2]);
  hw_sw(ctx, kRoutines + r[v0], r[a0]);
  hw_cycles(ctx, 9);  // est: the count, the record's address in four steps, the scale, two stores
  // The record cleared from its last word down.
  do {
    hw_sw(ctx, r[v1], 0);
    r[a1] -= 1;
    r[v1] -= 4;
    hw_cycles(ctx, 4);  // est: the store, the count, the branch, the step in its delay slot
  } while (static_cast<int32_t>(r[a1]) >= 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008F960, kMemCardStackEmpty, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_8008F960) {
  HW_BEGIN(func_8008F960);
  hw_cycles(ctx, 1);  // est: the address half
  r[v1] = hw_lw(ctx, kLevel, v1);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the sign test and its branch
  if (static_cast<int32_t>(r[v1]) < 0) {
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, kRoutines + r[v1] * 4, v0);
  r[a0] = kLevelRecords + r[v1] * kLevelSize;
  hw_cycles(ctx, 6);  // est: the scales, the halves, the sum, the call
  HW_CALL_REG(0, r[v0]);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, kLevel, v0);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the decrement
    r[v0] -= 1;
    hw_sw(ctx, kLevel, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008F9CC, kMemCardStackEmpty + 16, HW_LEAF)  // the entry + 16 bytes
HW_BODY(func_8008F9CC) {
  HW_BEGIN(func_8008F9CC);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kLevel, v0);
  hw_cycles(ctx, 2);  // est: the return, the shift in its delay slot
  r[v0] >>= 31;
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_step_routine_stack)
