// Entries for callers that want an answer now: one drive command queued and
// waited out (two copies of the same routine), whether the library is ready
// for a new request, the position of the last completed positioning command,
// and the clean restart of the library's command processing.
//
// Timing basis: the described steps and the routines' lengths (56, 76, 84,
// 104 and 104 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_synchronous_entries)

namespace {
using namespace cd_state;
constexpr hw::Frame kRestartFrame{24, {{ra, 16}}};
constexpr hw::Frame kOneSavedFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kSyncFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// Processing off, the queue emptied, the read monitor stopped (a pause queued
// when it ran), processing on; v0 = 1.
HW_GAME(80094BA4, 0x80094BA4u + 56, HW_NO_FLAGS, hw_call(kStreamHalt).with_args(0),  // the entry + 56 bytes
        hw_call(kStreamQueueEmpty).with_args(0), hw_call(kStreamStopMonitor).with_args(0),
        hw_call(kStreamEnable).with_args(0))
HW_BODY(func_80094BA4) {
  HW_BEGIN(func_80094BA4);
  hw_frame_open(ctx, kRestartFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kStreamHalt);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kStreamQueueEmpty);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kStreamStopMonitor);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kStreamEnable);
  hw_frame_close(ctx, kRestartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// v0 = the drive state, but 2 for a ready drive with commands queued.
HW_GAME(80094BE4, 0x80094BE4u + 76, HW_NO_FLAGS, hw_call(kStreamDriveWord).with_args(1),  // the entry + 76 bytes
        hw_call(kStreamQueueLength).with_args(0))
HW_BODY(func_80094BE4) {
  HW_BEGIN(func_80094BE4);
  hw_frame_open(ctx, kOneSavedFrame);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(0, kStreamDriveWord);
  r[s0] = r[v0];
  hw_cycles(ctx, 3);  // est: the move, the compare and its delay slot
  if (r[s0] == kReady) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kStreamQueueLength);
    r[s0] = static_cast<int32_t>(r[v0]) > 0 ? kBusy : kReady;
    hw_cycles(ctx, 3);  // est: the test, its branch, the value
  }
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kOneSavedFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 a 4-byte destination of any alignment, or 0. v0 = a0 after the copy, or
// the address of the last completed target's bytes when a0 is 0.
HW_GAME(80095034, 0x80095034u + 84, HW_NO_FLAGS, hw_call(kStreamLastParameters).with_args(0))  // the entry + 84 bytes
HW_BODY(func_80095034) {
  HW_BEGIN(func_80095034);
  hw_frame_open(ctx, kOneSavedFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
  HW_CALL(0, kStreamLastParameters);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s0] != 0) {
    // One unaligned word load and one unaligned word store: byte order kept.
    for (uint32_t b = 0; b < 4; b++) {
      r[v1] = hw_lbu(ctx, r[v0] + b, v1);
      hw_sb(ctx, r[s0] + b, r[v1]);
    }
    r[v0] = r[s0];
    hw_cycles(ctx, 3);  // est: the store pair, the result
  }
  hw_frame_close(ctx, kOneSavedFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the command (low 8 bits), a1 its four parameter bytes or 0, a2 an 8-byte
// block for the result bytes. v0 = 1 when the request completed (code 2), 0
// when it ended otherwise, its record was gone or the queue was full.
#define SYNC_COMMAND(HEX, END)                                                                   \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(kStreamQueueCommand),                                   \
          hw_call(kStreamRequestResult).with_args(2))                                            \
  HW_BODY(func_##HEX) {                                                                          \
    HW_BEGIN(func_##HEX);                                                                        \
    hw_frame_open(ctx, kSyncFrame);                                                              \
    r[s1] = r[a2];                                                                               \
    r[a0] &= 0xFFu;                                                                              \
    r[a2] = 0;                                                                                   \
    r[a3] = 0;                                                                                   \
    hw_cycles(ctx, 5); /* est: the move, the mask, two arguments, the call */                    \
    HW_CALL(0, kStreamQueueCommand);                                                             \
    r[s0] = r[v0];                                                                               \
    hw_cycles(ctx, 3); /* est: the move, the test and its delay slot */                          \
    if (r[s0] == 0) {                                                                            \
      r[v0] = 0;                                                                                 \
      hw_cycles(ctx, 2); /* est: the result, the jump */                                         \
    } else {                                                                                     \
      do {                                                                                       \
        r[a0] = r[s0];                                                                           \
        r[a1] = r[s1];                                                                           \
        hw_cycles(ctx, 3); /* est: the arguments, the call */                                    \
        HW_CALL(1, kStreamRequestResult);                                                        \
        r[v0] &= 0xFFu;                                                                          \
        hw_cycles(ctx, 3); /* est: the mask, the test and its delay slot */                      \
      } while (r[v0] == 0);                                                                      \
      r[v0] = r[v0] == kComplete ? 1u : 0u;                                                      \
      hw_cycles(ctx, 2); /* est: the compare */                                                  \
    }                                                                                            \
    hw_frame_close(ctx, kSyncFrame);                                                             \
    hw_cycles(ctx, 1); /* est: the return */                                                     \
    HW_RETURN();                                                                                 \
    HW_END();                                                                                    \
  }

SYNC_COMMAND(80095094, 0x80095094u + 104)  // the entry + 104 bytes
SYNC_COMMAND(80095104, 0x80095104u + 104)  // the entry + 104 bytes

#undef SYNC_COMMAND

HW_PART_END(game_cd_streaming_synchronous_entries)
