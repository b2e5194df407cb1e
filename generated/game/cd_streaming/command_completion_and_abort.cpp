// The ends of the command queue's requests: the queue's completion handler
// (notification slot 1) moves a request on to its next command, finishes it
// (history record, callback, removal) or starts it again while it has retries
// left, and then sends whatever command is current; the abort finishes every
// queued request with one code and empties the queue before it calls their
// callbacks, so a callback may queue new requests at once.
//
// The completion handler's finished request is still queued while its
// callback runs and is removed after it.
//
// Timing basis: the described steps and the routines' lengths (548 and 496
// bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_command_completion_and_abort)

namespace {
using namespace cd_queue;
using cd_state::kComplete;
using cd_state::kError;
using cd_state::kReady;
constexpr uint32_t kUnlimited = 0xFFFFFFFFu;  // retry count -1
// s0 the code, s1 the result bytes, s2 the current entry, s3 its index, s4 its key.
constexpr hw::Frame kCompletionFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
// +16..+79 eight (key, callback) pairs. s0 the code, s1 the result bytes, s2
// the entry index, s3 the entries seen, s4 the last key recorded, s5 the
// pairs in use, s6 the entry; in the calls s7 the pair and fp the pairs left.
constexpr uint32_t kPairs = 16, kPairSize = 8, kPairsEnd = kPairs + 8 * kPairSize;
constexpr hw::Frame kAbortFrame{
    120,
    {{s0, 80}, {s1, 84}, {s2, 88}, {s3, 92}, {s4, 96}, {s5, 100}, {s6, 104}, {s7, 108}, {fp, 112}, {ra, 116}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// Finishes the request of the current entry s2 (key s4) with CODE: history,
// callback, removal; through call points K to K + 2.
#define FINISH_REQUEST(K, CODE)                                                            \
  r[a0] = r[s4];                                                                           \
  r[a1] = (CODE);                                                                          \
  r[a2] = r[s1];                                                                           \
  hw_cycles(ctx, 4); /* est: the arguments, the call */                                    \
  HW_CALL(K, kStreamHistoryRecord);                                                        \
  r[v0] = hw_lw(ctx, r[s2] + kCallback, v0);                                               \
  hw_cycles(ctx, 2); /* est: the test and its delay slot */                                \
  if (r[v0] != 0) {                                                                        \
    r[a0] = (CODE);                                                                        \
    r[a1] = r[s1];                                                                         \
    hw_cycles(ctx, 3); /* est: the arguments, the call */                                  \
    HW_CALL_REG((K) + 1, r[v0]);                                                           \
  }                                                                                        \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                                \
  HW_CALL((K) + 2, kStreamQueueRemoveHead);

// a0 the event code (low 8 bits), a1 its eight result bytes.
HW_GAME(80091368, kStreamHistoryRecord, HW_NO_RESULT, hw_call(kStreamCopyResult).with_args(2),
        hw_call(kStreamHistoryRecord).with_args(3), hw_call_reg().with_args(2),
        hw_call(kStreamQueueRemoveHead).with_args(0), hw_call(kStreamHistoryRecord).with_args(3),
        hw_call_reg().with_args(2), hw_call(kStreamQueueRemoveHead).with_args(0), hw_call_reg().with_args(2),
        hw_call(kStreamDriveWord).with_args(1), hw_call(kStreamDriveWord).with_args(1),
        hw_call(kStreamQueueGate).with_args(2))
HW_BODY(func_80091368) {
  HW_BEGIN(func_80091368);
  hw_frame_open(ctx, kCompletionFrame);
  r[s0] = r[a0] & 0xFFu;
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the mask, the move, the address half
  r[s3] = hw_lw(ctx, kCurrent, s3);
  r[s2] = entry(r[s3]);
  hw_cycles(ctx, 5);  // est: times 24 in shifts and adds, the ring's halves
  r[s4] = hw_lw(ctx, r[s2] + kKey, s4);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s4] != 0) {
    hw_sw(ctx, cd_event::kLastEvent + cd_event::kKey, r[s4]);
    hw_sb(ctx, cd_event::kLastEvent + cd_event::kCode, r[s0]);
    r[a0] = cd_event::kLastEvent + cd_event::kResult;
    r[a1] = r[s1];
    hw_cycles(ctx, 6);  // est: the address halves, two stores, the arguments, the call
    HW_CALL(0, kStreamCopyResult);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[s0] == kComplete) {
      r[v0] = r[s3] + 1;
      hw_cycles(ctx, 3);  // est: the step, the wrap test and its branch
      if (r[v0] == kEntryCount) {
        r[v0] = 0;
        hw_cycles(ctx, 1);  // est: the wrap
      }
      hw_cycles(ctx, 5);  // est: times 24 in shifts and adds, the ring's halves
      r[v1] = hw_lw(ctx, entry(r[v0]) + kKey, v1);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[v1] == r[s4]) {
        // The request has a further command.
        hw_sw(ctx, kCurrent, r[v0]);
        hw_cycles(ctx, 2);  // est: the address half, the store
      } else {
        FINISH_REQUEST(1, kComplete)
      }
    } else if (r[s0] == kError) {
      r[v0] = hw_lw(ctx, r[s2] + kRetries, v0);
      hw_cycles(ctx, 5);  // est: the second compare, its delay slot, the sign test, the -1 compare
      if (s32(r[v0]) > 0 || r[v0] == kUnlimited) {
        // Again from the request's first command; the failed entry counts the retry.
        r[v1] = hw_lw(ctx, kHead, v1);
        hw_sw(ctx, kCurrent, r[v1]);
        hw_cycles(ctx, 4);  // est: the address halves, the store, the -1 test
        if (r[v0] != kUnlimited) {
          hw_sw(ctx, r[s2] + kRetries, r[v0] - 1);
          hw_cycles(ctx, 2);  // est: the decrement, the store
        }
      } else {
        FINISH_REQUEST(4, kError)
      }
    }
  }
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, cd_state::kEventHook, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[a0] = r[s0];
    r[a1] = r[s1];
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL_REG(7, r[v0]);
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(8, kStreamDriveWord);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != kReady) goto out;
  r[v0] = hw_lw(ctx, kCount, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (s32(r[v0]) < 1) goto out;
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(9, kStreamDriveWord);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != kReady) goto out;
  r[v0] = hw_lw(ctx, kCurrent, v0);
  r[v1] = entry(r[v0]);
  hw_cycles(ctx, 6);  // est: the address half, times 24 in shifts and adds, the ring's halves
  r[v0] = hw_lw(ctx, r[v1] + kKey, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) goto out;
  // The request's next command, the next request's first, or a retry.
  r[a0] = hw_lbu(ctx, r[v1] + kCommand, a0);
  r[a1] = hw_lw(ctx, r[v1] + kParamPtr, a1);
  hw_cycles(ctx, 1);  // est: the call (the second load in its delay slot)
  HW_CALL(10, kStreamQueueGate);
out:
  hw_frame_close(ctx, kCompletionFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef FINISH_REQUEST

// a0 the code (low 8 bits) every request ends with, a1 the result bytes.
HW_GAME(80091108, kStreamQueueSend, HW_NO_RESULT, hw_call(kStreamHistoryRecord).with_args(3),
        hw_call_reg().with_args(2))
HW_BODY(func_80091108) {
  HW_BEGIN(func_80091108);
  hw_frame_open(ctx, kAbortFrame);
  r[s0] = r[a0] & 0xFFu;
  r[s1] = r[a1];
  r[v0] = r[sp] + kPairs;
  r[v1] = r[sp] + kPairsEnd;
  hw_cycles(ctx, 4);  // est: the mask, the move, the list's bounds
  do {
    hw_sw(ctx, r[v0], 0);
    hw_sw(ctx, r[v0] + 4, 0);
    r[v0] += kPairSize;
    hw_cycles(ctx, 4);  // est: two stores, the step, the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v0] != r[v1]);
  r[s5] = 0;
  r[s4] = 0;
  r[s3] = 0;
  hw_cycles(ctx, 4);  // est: three clearings, the address half
  r[s2] = hw_lw(ctx, kHead, s2);
  while (true) {
    // The count is read again before every step.
    hw_cycles(ctx, 1);  // est: the address half
    r[v0] = hw_lw(ctx, kCount, v0);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (!(s32(r[s3]) < s32(r[v0]))) break;
    r[s6] = entry(r[s2]);
    hw_cycles(ctx, 5);  // est: times 24 in shifts and adds, the ring's halves
    r[a0] = hw_lw(ctx, r[s6] + kKey, a0);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[a0] != r[s4]) {
      // One history record per request, started or not.
      r[s4] = r[a0];
      r[a1] = r[s0];
      r[a2] = r[s1];
      hw_cycles(ctx, 4);  // est: the last key, the arguments, the call
      HW_CALL(0, kStreamHistoryRecord);
    }
    r[v0] = hw_lw(ctx, r[s6] + kCallback, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v1] = hw_lw(ctx, r[s6] + kKey, v1);
      r[a0] = r[sp] + kPairs + kPairSize * r[s5];
      hw_cycles(ctx, 4);  // est: the pair's address in shifts and adds, the test
      bool append = r[s5] == 0;
      if (!append) {
        r[a1] = hw_lw(ctx, r[a0] - kPairSize, a1);
        hw_cycles(ctx, 2);  // est: the compare and its delay slot
        append = r[a1] != r[v1];
      }
      if (append) {
        // The first callback in each run of equal keys is the request's.
        hw_sw(ctx, r[a0], r[v1]);
        hw_sw(ctx, r[a0] + 4, r[v0]);
        r[s5] += 1;
        hw_cycles(ctx, 3);  // est: two stores, the count
      }
    }
    r[s2] += 1;
    r[s3] += 1;
    hw_cycles(ctx, 4);  // est: two steps, the wrap test and its branch
    if (r[s2] == kEntryCount) {
      r[s2] = 0;
      hw_cycles(ctx, 1);  // est: the wrap
    }
    HW_LOOP_SAFE_POINT();
  }
  hw_sw(ctx, kCount, 0);
  hw_sw(ctx, kCurrent, 0);
  hw_sw(ctx, kHead, 0);
  r[v1] = kEntries;
  r[a0] = entry(kEntryCount);
  hw_cycles(ctx, 6);  // est: the address half, three stores, the ring's bounds
  do {
    clear_entry(ctx, r[v1]);
    r[v1] += kEntrySize;
    hw_cycles(ctx, 2);  // est: the step and the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] != r[a0]);
  // The callbacks run with the queue empty.
  r[s7] = r[sp] + kPairs;
  r[fp] = r[s5];
  hw_cycles(ctx, 3);  // est: the list, the count, the test
  while (r[fp] != 0) {
    r[v0] = hw_lw(ctx, r[s7] + 4, v0);
    r[a0] = r[s0];
    r[a1] = r[s1];
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL_REG(1, r[v0]);
    r[s7] += kPairSize;
    r[fp] -= 1;
    hw_cycles(ctx, 3);  // est: the step, the count, the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kAbortFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_command_completion_and_abort)
