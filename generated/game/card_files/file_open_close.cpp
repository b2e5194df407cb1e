// The card file opened for the asynchronous transfers and closed again. The
// open builds the file's path in the card operation record and probes it with
// a plain read-only open; when that fails it runs the card check with
// directory read synchronously, the completion callback suspended, and tries
// again (a new card: at once and without limit; an error: up to five checks).
// Once the probe opens, its descriptor is closed and the file opened again
// with the caller's flags plus the asynchronous-mode flag, and that
// descriptor kept. At most one file is open at a time.
//
// Timing basis: the described steps and the routines' lengths (98 and 17
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_file_open_close)

namespace {
using namespace card_record;
constexpr uint32_t kProbeFlags = 1, kAsynchronous = 0x8000, kErrorChecks = 5;
constexpr uint32_t kLocalResult = 16;  // the wait's result word in the frame
constexpr hw::Frame kOpenFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {ra, 48}}};
constexpr hw::Frame kCloseFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

HW_GAME(8008E464, kMemCardFileClose, HW_NO_FLAGS, hw_call(kGameFormattedPrint).with_args(1),
        hw_call(kMemCardPathPrefix).with_args(2), hw_call(kStringAppend).with_args(2),
        hw_call(kFileOpen).with_args(2), hw_call(kFileClose).with_args(1), hw_call(kMemCardEventsClear).with_args(0),
        hw_call(kFileOpen).with_args(2), hw_call(kMemCardSetCallback).with_args(1),
        hw_call(kGameFormattedPrint).with_args(1), hw_call(kMemCardStackPush).with_args(1),
        hw_call(kMemCardWaitDone).with_args(3), hw_call(kMemCardSetCallback).with_args(1))
HW_BODY(func_8008E464) {
  HW_BEGIN(func_8008E464);
  hw_frame_open(ctx, kOpenFrame);
  r[s3] = r[a0];
  r[s4] = r[a1];
  r[s5] = r[a2];
  r[s2] = 0;
  r[s0] = kMemCardRecord;
  hw_cycles(ctx, 6);  // est: the arguments kept, the count, the record's halves
  r[v0] = hw_lw(ctx, r[s0] + kDescriptor, v0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
  if (static_cast<int32_t>(r[v0]) >= 0) {
    r[a0] = kMsgAlreadyOpen;
    hw_cycles(ctx, 4);  // est: the message's halves, the call and its delay slot
    HW_CALL(0, kGameFormattedPrint);
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the result and the jump to the end
    goto leave;
  }
  r[s1] = r[s0] + kPath;
  r[a0] = r[s3];
  r[a1] = r[s1];
  hw_cycles(ctx, 4);  // est: the path's address, the arguments, the call
  HW_CALL(1, kMemCardPathPrefix);
  r[a0] = r[s1];
  r[a1] = r[s4];
  hw_cycles(ctx, 3);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kStringAppend);
  hw_sw(ctx, r[s0] + kChannel, r[s3]);
  hw_cycles(ctx, 1);  // est: the store
  while (true) {
    r[a0] = r[s1];
    r[a1] = kProbeFlags;
    hw_cycles(ctx, 3);  // est: the arguments, the call and its delay slot
    HW_CALL(3, kFileOpen);
    hw_cycles(ctx, 2);  // est: the sign test and its branch
    if (static_cast<int32_t>(r[v0]) >= 0) {
      r[a0] = r[v0];
      hw_cycles(ctx, 2);  // est: the call and the descriptor in its delay slot
      HW_CALL(4, kFileClose);
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(5, kMemCardEventsClear);
      r[a0] = r[s1];
      r[a1] = r[s5] | kAsynchronous;
      hw_cycles(ctx, 3);  // est: the arguments, the call and its delay slot
      HW_CALL(6, kFileOpen);
      hw_sw(ctx, r[s0] + kDescriptor, r[v0]);
      r[v0] = 0;
      hw_cycles(ctx, 3);  // est: the store, the result, the jump to the end
      goto leave;
    }
    // A synchronous card check with directory read, the callback suspended.
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(7, kMemCardSetCallback);
    hw_sw(ctx, r[s0] + kSavedCallback, r[v0]);
    r[v0] = hw_lw(ctx, r[s0] + kKind, v0);
    hw_cycles(ctx, 3);  // est: the store, the load's delay slot, the branch
    if (static_cast<int32_t>(r[v0]) > 0) {
      // Busy: the running operation's end is taken as the check's.
      r[a0] = kMsgBusy;
      hw_cycles(ctx, 4);  // est: the message's halves, the call and its delay slot
      HW_CALL(8, kGameFormattedPrint);
    } else {
      r[v0] = kKindDirectoryCheck;
      hw_sw(ctx, r[s0] + kKind, r[v0]);
      hw_sw(ctx, r[s0] + kResult, 0);
      hw_sw(ctx, r[s0] + kDone, 0);
      r[a0] = kMemCardDirectoryCheckStep;
      hw_sw(ctx, r[s0] + kChannel, r[s3]);  // in the call's delay slot
      hw_cycles(ctx, 8);  // est: the kind, four stores, the routine's halves, the call
      HW_CALL(9, kMemCardStackPush);
    }
    r[a0] = 0;
    r[a1] = 0;
    r[a2] = r[sp] + kLocalResult;
    hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
    HW_CALL(10, kMemCardWaitDone);
    r[a0] = hw_lw(ctx, r[s0] + kSavedCallback, a0);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(11, kMemCardSetCallback);
    r[v1] = hw_lw(ctx, r[sp] + kLocalResult, v1);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the compare with 3 and its branch
    if (r[v1] == kNewCard) continue;  // the directory is read now: at once, not counted
    hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
    if (r[v1] == kError) {
      r[s2] += 1;
      hw_cycles(ctx, 3);  // est: the count, the compare and its branch
      if (static_cast<int32_t>(r[s2]) < static_cast<int32_t>(kErrorChecks)) continue;
      r[v0] = kError;
      hw_cycles(ctx, 1);  // est: the result
      goto leave;
    }
    hw_cycles(ctx, 2);  // est: the test for 0 and its branch
    r[v0] = r[v1] == kCompleted ? kNotOpened : r[v1];
    hw_cycles(ctx, 1);  // est: the result
    goto leave;
  }
leave:
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008E5EC, kMemCardReadStart, HW_NO_FLAGS, hw_call(kFileClose).with_args(1))
HW_BODY(func_8008E5EC) {
  HW_BEGIN(func_8008E5EC);
  hw_frame_open(ctx, kCloseFrame);
  r[s0] = kMemCardRecord;
  hw_cycles(ctx, 2);  // est: the record's halves
  r[a0] = hw_lw(ctx, r[s0] + kDescriptor, a0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
  if (static_cast<int32_t>(r[a0]) >= 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kFileClose);
    r[v0] = 0xFFFFFFFFu;
    hw_sw(ctx, r[s0] + kDescriptor, r[v0]);
    hw_cycles(ctx, 2);  // est: the constant and the store
  }
  hw_frame_close(ctx, kCloseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_file_open_close)
