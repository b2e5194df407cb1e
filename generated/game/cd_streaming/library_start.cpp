// The streaming library's start and restart. Both empty the hooks, the three
// event records, the command queue and the history ring's keys (its codes
// and result bytes stay) and detach the read monitor; the start then hooks
// the library into the CD-ROM core and fills the four notification slots,
// the restart stops the library first and enables it again last, leaving the
// slots and the hooks into the core as they are. The start does nothing
// while the library is enabled.
//
// Timing basis: the described steps and the routines' lengths (324 and 268
// bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_library_start)

namespace {
// s0 the entry being cleared, s1 the ring's end.
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// The three hook words, then the three event records: their words, their
// code bytes, then their result bytes one index at a time.
void clear_hooks_and_records(CPUState* ctx) {
  hw_sw(ctx, cd_state::kEventHook, 0);
  hw_sw(ctx, cd_state::kDataHook, 0);
  hw_sw(ctx, cd_state::kCommandHook, 0);
  constexpr uint32_t records[] = {cd_event::kDataEndEvent, cd_event::kDataEvent, cd_event::kLastEvent};
  for (uint32_t rec : records) hw_sw(ctx, rec + cd_event::kKey, 0);
  for (uint32_t rec : records) hw_sb(ctx, rec + cd_event::kCode, 0);
  hw_cycles(ctx, 12);  // est: the address halves, nine stores
  for (uint32_t i = 0; i < 8; i++) {
    hw_sb(ctx, cd_event::kLastEvent + cd_event::kResult + i, 0);
    hw_sb(ctx, cd_event::kDataEvent + cd_event::kResult + i, 0);
    hw_sb(ctx, cd_event::kDataEndEvent + cd_event::kResult + i, 0);
    hw_cycles(ctx, 5);  // est: three stores, the step, the branch
  }
}
// The ring words, then the history keys from the last record down and the
// history's write index.
void clear_ring_and_history(CPUState* ctx) {
  hw_sw(ctx, cd_queue::kCurrent, 0);
  hw_sw(ctx, cd_queue::kHead, 0);
  hw_sw(ctx, cd_queue::kCount, 0);
  hw_cycles(ctx, 4);  // est: the address half, three stores
  for (uint32_t i = cd_event::kHistoryCount; i-- > 0;) {
    hw_sw(ctx, cd_event::history(i) + cd_event::kKey, 0);
    hw_cycles(ctx, 3);  // est: the store, the step, the branch
  }
  hw_sw(ctx, cd_event::kHistoryIndex, 0);
  hw_cycles(ctx, 1);  // est: the store
}
}  // namespace

// The queue's eight entries cleared by the card library's clearing routine,
// through call point K.
#define CLEAR_ENTRIES(K)                                    \
  r[s0] = cd_queue::kEntries;                               \
  r[s1] = cd_queue::entry(cd_queue::kEntryCount);           \
  hw_cycles(ctx, 4); /* est: the ring's bounds */           \
  do {                                                      \
    r[a0] = r[s0];                                          \
    hw_cycles(ctx, 2); /* est: the call, the argument */    \
    HW_CALL(K, kClearQueueEntry);                           \
    r[s0] += cd_queue::kEntrySize;                          \
    hw_cycles(ctx, 2); /* est: the step and the branch */   \
    HW_LOOP_SAFE_POINT();                                   \
  } while (r[s0] != r[s1]);

// v0 = 1 when the library was started, 0 when it was already enabled.
HW_GAME(80091618, kStreamRestart, HW_NO_FLAGS, hw_call(kStreamEnabled).with_args(0),
        hw_call(kClearQueueEntry).with_args(1), hw_call(kStreamHookUp).with_args(0),
        hw_call(kStreamSetSlot1).with_args(1), hw_call(kStreamSetSlot2).with_args(1),
        hw_call(kStreamSetSlot3).with_args(1), hw_call(kStreamSetSlot0).with_args(1),
        hw_call(kStreamDetachMonitor).with_args(0), hw_call(kStreamSetMonitorMode).with_args(1))
HW_BODY(func_80091618) {
  HW_BEGIN(func_80091618);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kStreamEnabled);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0;
    goto out;
  }
  clear_hooks_and_records(ctx);
  CLEAR_ENTRIES(1)
  clear_ring_and_history(ctx);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kStreamHookUp);
  r[a0] = kStreamQueueCompletion;
  hw_cycles(ctx, 3);  // est: the routine's halves, the call
  HW_CALL(3, kStreamSetSlot1);
  r[a0] = kStreamNotifyData;
  hw_cycles(ctx, 3);  // est: the routine's halves, the call
  HW_CALL(4, kStreamSetSlot2);
  r[a0] = kStreamNotifyCommand;
  hw_cycles(ctx, 3);  // est: the routine's halves, the call
  HW_CALL(5, kStreamSetSlot3);
  r[a0] = kStreamQueueFrame;
  hw_cycles(ctx, 3);  // est: the routine's halves, the call
  HW_CALL(6, kStreamSetSlot0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(7, kStreamDetachMonitor);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(8, kStreamSetMonitorMode);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// v0 = 1. Requests still queued are dropped without records or callbacks.
HW_GAME(8009175C, kStreamQueueCommand, HW_NO_FLAGS, hw_call(kStreamHalt).with_args(0),
        hw_call(kClearQueueEntry).with_args(1), hw_call(kStreamDetachMonitor).with_args(0),
        hw_call(kStreamSetMonitorMode).with_args(1), hw_call(kStreamEnable).with_args(0))
HW_BODY(func_8009175C) {
  HW_BEGIN(func_8009175C);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kStreamHalt);
  clear_hooks_and_records(ctx);
  CLEAR_ENTRIES(1)
  clear_ring_and_history(ctx);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kStreamDetachMonitor);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(3, kStreamSetMonitorMode);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(4, kStreamEnable);
  r[v0] = 1;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

#undef CLEAR_ENTRIES

HW_PART_END(game_cd_streaming_library_start)
