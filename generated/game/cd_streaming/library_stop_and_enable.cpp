// The library's command processing stopped (notifications off, the
// controller interface reset, the command in flight forgotten, a streaming
// command's or a playback or read wait's busy state ended) and switched on
// again, the enabled word read, and a command's four parameter bytes copied.
//
// The stop leaves a start-up or a recovery in progress to go on: the drive
// supervision keeps running while notifications are off.
//
// Timing basis: the described steps and the routines' lengths (120, 16, 16
// and 72 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_library_stop_and_enable)

namespace {
using namespace cd_state;
constexpr hw::Frame kHaltFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

HW_GAME(80093300, kStreamEnable, HW_NO_RESULT, hw_call(kCdResetController).with_args(0))
HW_BODY(func_80093300) {
  HW_BEGIN(func_80093300);
  hw_frame_open(ctx, kHaltFrame);
  hw_sw(ctx, kEnabled, 0);
  hw_cycles(ctx, 4);  // est: the address half, the store, the call and its delay slot
  HW_CALL(0, kCdResetController);
  hw_sw(ctx, kRetryCount, 0);
  hw_sw(ctx, kTimeout, 0);
  hw_cycles(ctx, 3);  // est: the address half, two stores
  r[v1] = hw_lw(ctx, kDriveState, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] == kBusy) {
    r[v0] = hw_lw(ctx, kSubState, v0);
    hw_cycles(ctx, 6);  // est: the address half, three compares and their branches
    if (r[v0] == kNothing || r[v0] == kWaitPlayback || r[v0] == kWaitReading) {
      set_ready(ctx);
    }
  }
  hw_frame_close(ctx, kHaltFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// v0 = 1.
HW_GAME(80093378, kStreamEnabled, HW_LEAF)
HW_BODY(func_80093378) {
  HW_BEGIN(func_80093378);
  r[v0] = 1;
  hw_sw(ctx, kEnabled, r[v0]);
  hw_cycles(ctx, 4);  // est: the constant, the address half, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80093388, kStreamCopyParameters, HW_LEAF)
HW_BODY(func_80093388) {
  HW_BEGIN(func_80093388);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kEnabled, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 the destination, a1 the source. Four bytes in ascending order, any
// alignment; a source of 0 stores one 0 byte at the destination (when there
// is one), a destination of 0 takes nothing.
HW_GAME(80093398, kStreamCopyResult, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80093398) {
  HW_BEGIN(func_80093398);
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
      r[v0] = 4;
      hw_cycles(ctx, 1);  // est: the count
      do {
        r[v1] = hw_lbu(ctx, r[a1], v1);
        r[v0] -= 1;
        hw_sb(ctx, r[a0], r[v1]);
        r[a1] += 1;
        r[a0] += 1;
        hw_cycles(ctx, 5);  // est: the count, the store, two steps, the branch
        HW_LOOP_SAFE_POINT();
      } while (r[v0] != 0);
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_library_stop_and_enable)
