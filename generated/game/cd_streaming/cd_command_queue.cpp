// The CD command queue's primitives: emptying the ring, the free entry at its
// tail, sending the current entry's command through the gate, removing the
// finished request at the head, and recording a finished request in the
// history ring.
//
// Only the tail computation masks interrupts: the queuing side fills an entry
// before the count covers it, so the interrupt side never sees it half-filled.
//
// Timing basis: the described steps and the routines' lengths (96, 136, 112,
// 236 and 140 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_cd_command_queue)

namespace {
using cd_queue::kCount;
using cd_queue::kCurrent;
using cd_queue::kHead;

constexpr hw::Frame kTailFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kSendFrame{24, {{ra, 16}}};
constexpr hw::Frame kRecordFrame{24, {{s0, 16}, {ra, 20}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// Empties the queue: the three ring words, then the eight entries. v0 = 0.
HW_GAME(80091020, kStreamQueueTail, HW_LEAF)
HW_BODY(func_80091020) {
  HW_BEGIN(func_80091020);
  hw_sw(ctx, kCount, 0);
  hw_sw(ctx, kCurrent, 0);
  hw_sw(ctx, kHead, 0);
  r[v1] = cd_queue::kEntries;
  r[a0] = cd_queue::entry(cd_queue::kEntryCount);
  hw_cycles(ctx, 7);  // est: the address halves, three stores, the ring's first entry and its end
  do {
    cd_queue::clear_entry(ctx, r[v1]);
    r[v1] += cd_queue::kEntrySize;
    hw_cycles(ctx, 2);  // est: the step and the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] != r[a0]);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The free entry at the tail, or 0 when the queue is full. The count is not
// changed: the caller fills the entry and then counts it.
HW_GAME(80091080, kStreamQueueAbort, HW_NO_FLAGS, hw_call(kIrqSetMask).with_args(1),
        hw_call(kIrqSetMask).with_args(1))
HW_BODY(func_80091080) {
  HW_BEGIN(func_80091080);
  hw_frame_open(ctx, kTailFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kCount, v0);
  hw_cycles(ctx, 3);  // est: the bound, the branch and its delay slot
  if (s32(r[v0]) >= static_cast<int32_t>(cd_queue::kEntryCount)) {
    // Full: the mask is left alone.
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kIrqSetMask);
    r[s1] = r[v0];
    r[v1] = hw_lw(ctx, kHead, v1);
    r[v0] = hw_lw(ctx, kCount, v0);
    r[s0] = r[v1] + r[v0];
    hw_cycles(ctx, 5);  // est: the mask kept, the sum, the bound and its branch
    if (s32(r[s0]) >= static_cast<int32_t>(cd_queue::kEntryCount)) {
      r[s0] -= cd_queue::kEntryCount;
      hw_cycles(ctx, 1);  // est: the wrap
    }
    r[a0] = r[s1];
    hw_cycles(ctx, 2);  // est: the call, the old mask in its delay slot
    HW_CALL(1, kIrqSetMask);
    r[v0] = cd_queue::entry(r[s0]);
    hw_cycles(ctx, 5);  // est: times 24 in shifts and adds, the ring's address halves
  }
  hw_frame_close(ctx, kTailFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Offers the current entry's command to the gate while the drive is ready;
// 1 when the gate issued it.
HW_GAME(800912F8, kStreamQueueCompletion, HW_NO_FLAGS, hw_call(kStreamDriveWord).with_args(1),
        hw_call(kStreamQueueGate).with_args(2))
HW_BODY(func_800912F8) {
  HW_BEGIN(func_800912F8);
  hw_frame_open(ctx, kSendFrame);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(0, kStreamDriveWord);
  r[v1] = cd_state::kReady;
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != r[v1]) {
    r[v0] = 0;
    goto out;
  }
  r[v0] = hw_lw(ctx, kCurrent, v0);
  r[v1] = cd_queue::entry(r[v0]);
  hw_cycles(ctx, 5);  // est: times 24 in shifts and adds, the ring's address halves
  r[v0] = hw_lw(ctx, r[v1] + cd_queue::kKey, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) goto out;
  r[a0] = hw_lbu(ctx, r[v1] + cd_queue::kCommand, a0);
  r[a1] = hw_lw(ctx, r[v1] + cd_queue::kParamPtr, a1);
  hw_cycles(ctx, 1);  // est: the call (the second load in its delay slot)
  HW_CALL(1, kStreamQueueGate);
  r[v0] = r[v0] != 0 ? 1u : 0u;
  hw_cycles(ctx, 1);  // est: the set-on-not-zero
out:
  hw_frame_close(ctx, kSendFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Removes the request at the head: every entry from the head on that carries
// its key, then the current entry is the new head. v0 = the new head.
HW_GAME(80090F34, kStreamQueueEmpty, HW_LEAF)
HW_BODY(func_80090F34) {
  HW_BEGIN(func_80090F34);
  r[v0] = hw_lw(ctx, kHead, v0);
  hw_cycles(ctx, 5);  // est: times 24 in shifts and adds, the ring's address halves
  r[a2] = hw_lw(ctx, cd_queue::entry(r[v0]) + cd_queue::kKey, a2);
  r[v1] = hw_lw(ctx, kCount, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (s32(r[v1]) > 0) {
    cd_queue::clear_entry(ctx, cd_queue::entry(r[v0]));
    r[v0] += 1;
    hw_cycles(ctx, 8);  // est: the entry's address, the step, the wrap test and its branch
    if (r[v0] == cd_queue::kEntryCount) {
      r[v0] = 0;
      hw_cycles(ctx, 1);  // est: the wrap
    }
    hw_sw(ctx, kHead, r[v0]);
    r[v1] -= 1;
    hw_sw(ctx, kCount, r[v1]);
    hw_cycles(ctx, 8);  // est: two stores, the decrement, the next entry's address
    r[a0] = hw_lw(ctx, cd_queue::entry(r[v0]) + cd_queue::kKey, a0);
    hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
    if (r[a0] != r[a2]) break;
    hw_cycles(ctx, 2);  // est: the count test and its branch
    HW_LOOP_SAFE_POINT();
  }
  hw_sw(ctx, kCurrent, r[v0]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Records a finished request in the history ring: its key, its code's low
// byte and the eight result bytes (a2 = 0 clears only the first).
HW_GAME(8009158C, kStreamStart, HW_NO_RESULT, hw_call(kStreamCopyResult).with_args(2))
HW_BODY(func_8009158C) {
  HW_BEGIN(func_8009158C);
  hw_frame_open(ctx, kRecordFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[s0] = hw_lw(ctx, cd_event::kHistoryIndex, s0);
  r[v0] = cd_event::history(r[s0]);
  hw_cycles(ctx, 3);  // est: times 16, the ring's address halves
  hw_sw(ctx, r[v0] + cd_event::kKey, r[a0]);
  hw_sb(ctx, r[v0] + cd_event::kCode, r[a1]);
  r[a0] = r[v0] + cd_event::kResult;
  r[a1] = r[a2];
  hw_cycles(ctx, 5);  // est: two stores, the arguments, the call
  HW_CALL(0, kStreamCopyResult);
  r[s0] += 1;
  hw_cycles(ctx, 3);  // est: the step, the wrap test and its branch
  if (r[s0] == cd_event::kHistoryCount) {
    r[s0] = 0;
    hw_cycles(ctx, 1);  // est: the wrap
  }
  hw_sw(ctx, cd_event::kHistoryIndex, r[s0]);
  hw_cycles(ctx, 2);  // est: the address half and the store
  hw_frame_close(ctx, kRecordFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_cd_command_queue)
