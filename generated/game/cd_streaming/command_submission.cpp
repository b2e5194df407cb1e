// Queuing one CD-ROM controller command without waiting: a queue entry with
// the command, its parameter bytes, a callback and a retry count under a new
// request key, sent at once when the queue was idle. A command that acts on a
// target position and comes with parameters gets a request of its own for
// command 0x02 (set the seek target) ahead of it. Also the thin entry into the
// positioned request, which always asks for a leading pause.
//
// The two queuings of the command routine are the same steps with other
// values: one macro, its call points by a parameter record.
//
// Timing basis: the described steps and the routines' lengths (628 and 52
// bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_command_submission)

namespace {
// s0 the entry's parameter bytes, s1 the entry, s2 the key, s3 the parameter
// pointer, s4 the command, s5 the callback, s6 the retry count.
constexpr hw::Frame kCommandFrame{
    48, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {s6, 40}, {ra, 44}}};
// +16 and +20: the fifth and sixth argument words of the positioned request.
constexpr hw::Frame kAtPositionFrame{32, {{ra, 24}}};
constexpr uint32_t kCallerFifth = 32 + 16, kFifth = 16, kSixth = 20;

// One queuing: its first call point, and whether it is the seek target's
// request (command 0x02, no callback, no retries) or the command's own.
struct Queuing {
  int tail;
  bool seek;
};
constexpr Queuing kSeekQueuing{0, true}, kCommandQueuing{6, false};
}  // namespace

// Queues one entry (command, parameters s3, callback, retries) under a new
// key in s2; leaves for `full` with v0 = 0 when the queue is full. The entry
// is filled before the count covers it, and counted with interrupts masked.
#define QUEUE_ONE_ENTRY(P)                                                                           \
  r[v0] = hw_lw(ctx, cd_queue::kCount, v0);                                                         \
  hw_cycles(ctx, 3); /* est: the bound, the branch and its delay slot */                            \
  if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(cd_queue::kEntryCount)) goto full;        \
  r[v1] = hw_lw(ctx, cd_queue::kKeyCounter, v1);                                                    \
  r[s2] = r[v1] + 1;                                                                                \
  hw_sw(ctx, cd_queue::kKeyCounter, r[s2]);                                                         \
  hw_cycles(ctx, 4); /* est: the address half, the increment, the store, the test */                \
  if (r[s2] == 0) {                                                                                 \
    r[s2] = r[v1] + 2;                                                                              \
    hw_sw(ctx, cd_queue::kKeyCounter, r[s2]);                                                       \
    hw_cycles(ctx, 2); /* est: the second step and its store */                                     \
  }                                                                                                 \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                                         \
  HW_CALL((P).tail, kStreamQueueTail);                                                              \
  r[s1] = r[v0];                                                                                    \
  r[s0] = r[v0] + cd_queue::kParams;                                                                \
  hw_sw(ctx, r[s1] + cd_queue::kKey, r[s2]);                                                        \
  hw_sb(ctx, r[s1] + cd_queue::kCommand, (P).seek ? cd_state::kSetTarget : r[s4]);                  \
  hw_cycles(ctx, 6); /* est: the entry, its parameter address, the command, two stores, the test */ \
  if (r[s3] != 0) {                                                                                 \
    r[a0] = r[s0];                                                                                  \
    r[a1] = r[s3];                                                                                  \
    hw_cycles(ctx, 3); /* est: the arguments and the call */                                        \
    HW_CALL((P).tail + 1, kStreamCopyParameters);                                                   \
    hw_sw(ctx, r[s1] + cd_queue::kParamPtr, r[s0]);                                                 \
    hw_cycles(ctx, 2); /* est: the store and the jump past the other branch */                      \
  } else {                                                                                          \
    hw_sw(ctx, r[s1] + cd_queue::kParamPtr, 0);                                                     \
    hw_cycles(ctx, 1); /* est: the store */                                                         \
  }                                                                                                 \
  hw_sw(ctx, r[s1] + cd_queue::kCallback, (P).seek ? 0u : r[s5]);                                   \
  hw_sw(ctx, r[s1] + cd_queue::kRetries, (P).seek ? 0u : r[s6]);                                    \
  hw_cycles(ctx, 2); /* est: two stores */                                                          \
  CD_QUEUE_COUNT_IN((P).tail + 2)                                                                   \
  CD_QUEUE_SEND_IF_IDLE((P).tail + 4, s2)

// a0 the command (low 8 bits), a1 its parameter bytes or 0, a2 the callback,
// a3 the retry count; v0 = the command's key, or 0 when the queue was full.
HW_GAME(80091868, kStreamQueueAtPosition, HW_NO_FLAGS, hw_call(kStreamQueueTail).with_args(0),
        hw_call(kStreamCopyParameters).with_args(2), hw_call(kIrqSetMask).with_args(1),
        hw_call(kIrqSetMask).with_args(1), hw_call(kStreamDriveWord).with_args(1),
        hw_call(kStreamQueueSend).with_args(0), hw_call(kStreamQueueTail).with_args(0),
        hw_call(kStreamCopyParameters).with_args(2), hw_call(kIrqSetMask).with_args(1),
        hw_call(kIrqSetMask).with_args(1), hw_call(kStreamDriveWord).with_args(1),
        hw_call(kStreamQueueSend).with_args(0))
HW_BODY(func_80091868) {
  HW_BEGIN(func_80091868);
  hw_frame_open(ctx, kCommandFrame);
  r[s4] = r[a0] & 0xFFu;
  r[s3] = r[a1];
  r[s5] = r[a2];
  r[s6] = r[a3];
  hw_cycles(ctx, 6);  // est: four moves, the table's address halves
  // The table is indexed by the command unbounded, as the guest does.
  r[v0] = hw_lw(ctx, cd_queue::kPositionalCommands + 4 * r[s4], v0);
  hw_cycles(ctx, 3);  // est: the index, the test and its delay slot
  if (r[v0] != 0 && r[s3] != 0) {
    QUEUE_ONE_ENTRY(kSeekQueuing)
  }
  QUEUE_ONE_ENTRY(kCommandQueuing)
  r[v0] = r[s2];
  hw_cycles(ctx, 1);  // est: the result
  goto out;
full:
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kCommandFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef QUEUE_ONE_ENTRY

// a0 the drive mode, a1 the target position, a2 the command, a3 the callback,
// the fifth word the retry count: the positioned request with a leading
// pause; v0 = its key, or 0.
HW_GAME(80091ADC, kStreamQueueSequence, HW_NO_FLAGS, hw_call(kStreamQueueSequence))
HW_BODY(func_80091ADC) {
  HW_BEGIN(func_80091ADC);
  hw_frame_open(ctx, kAtPositionFrame);
  r[v0] = hw_lw(ctx, r[sp] + kCallerFifth, v0);
  r[a0] &= 0xFFu;
  r[a2] &= 0xFFu;
  hw_sw(ctx, r[sp] + kFifth, r[v0]);
  r[v0] = 1;
  hw_sw(ctx, r[sp] + kSixth, r[v0]);
  hw_cycles(ctx, 6);  // est: two masks, two stores, the constant, the call
  HW_CALL(0, kStreamQueueSequence);
  hw_frame_close(ctx, kAtPositionFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_command_submission)
