// Controller events passed on to the streaming library's users: the data-side
// notification (slot 2) aborts every request when an error reports the lid
// open, keeps the last data-ready or error event and the last data-end event
// in two records and calls the data hook; the command notification (slot 3)
// calls the command hook; and the main line fetches one unread event record
// at a time, the data-end record first.
//
// The fetch takes no lock: an event that arrives between its test and its
// copy can change the bytes being copied.
//
// Timing basis: the described steps and the routines' lengths (212, 44 and
// 148 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_data_event_notifications)

namespace {
using namespace cd_state;
constexpr hw::Frame kNotifyDataFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kNotifyCommandFrame{24, {{ra, 16}}};
constexpr hw::Frame kFetchFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// a0 the event kind (low 8 bits), a1 its eight response bytes.
HW_GAME(800921E8, kStreamNotifyCommand, HW_NO_RESULT, hw_call(kStreamQueueAbort).with_args(2),
        hw_call(kStreamCopyResult).with_args(2), hw_call_reg().with_args(2))
HW_BODY(func_800921E8) {
  HW_BEGIN(func_800921E8);
  hw_frame_open(ctx, kNotifyDataFrame);
  r[s0] = r[a0] & 0xFFu;
  r[s1] = r[a1];
  hw_cycles(ctx, 4);  // est: the mask, the move, the compare and its delay slot
  if (r[s0] == kError) {
    r[v0] = hw_lbu(ctx, r[s1], v0);
    hw_cycles(ctx, 3);  // est: the bit, the test and its delay slot
    if (r[v0] & kLidOpen) {
      r[a0] = kError;
      r[a1] = r[s1];
      hw_cycles(ctx, 3);  // est: the arguments, the call
      HW_CALL(0, kStreamQueueAbort);
    }
  }
  hw_cycles(ctx, 4);  // est: the kind tests and their branches
  if (r[s0] == kDataReady || r[s0] == kError || r[s0] == kDataEnd) {
    r[v1] = r[s0] == kDataEnd ? cd_event::kDataEndEvent : cd_event::kDataEvent;
    r[v0] = 1;
    hw_sw(ctx, r[v1] + cd_event::kKey, r[v0]);
    hw_sb(ctx, r[v1] + cd_event::kCode, r[s0]);
    r[a0] = r[v1] + cd_event::kResult;
    r[a1] = r[s1];
    hw_cycles(ctx, 8);  // est: the record's halves, the flag, two stores, the arguments, the call
    HW_CALL(1, kStreamCopyResult);
  }
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kDataHook, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[a0] = r[s0];
    r[a1] = r[s1];
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL_REG(2, r[v0]);
  }
  hw_frame_close(ctx, kNotifyDataFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the event kind (low 8 bits passed on), a1 its response bytes.
HW_GAME(800922BC, 0x800922BCu + 4 * 11, HW_NO_RESULT, hw_call_reg().with_args(2))  // the entry + 4 x 11 instructions
HW_BODY(func_800922BC) {
  HW_BEGIN(func_800922BC);
  hw_frame_open(ctx, kNotifyCommandFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kCommandHook, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[a0] &= 0xFFu;
    hw_cycles(ctx, 2);  // est: the mask, the call
    HW_CALL_REG(0, r[v0]);
  }
  hw_frame_close(ctx, kNotifyCommandFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 an 8-byte buffer for the response bytes, or 0. v0 = the fetched
// record's kind (4 data end; 1 or 5), 0 when neither record is unread.
HW_GAME(800920A0, kStreamQueueLength, HW_NO_FLAGS, hw_call(kStreamPollData).with_args(1),
        hw_call(kStreamCopyResult).with_args(2))
HW_BODY(func_800920A0) {
  HW_BEGIN(func_800920A0);
  hw_frame_open(ctx, kFetchFrame);
  r[s0] = r[a0];
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the move, the call, the argument in its delay slot
  HW_CALL(0, kStreamPollData);
  r[v1] = 1;
  hw_cycles(ctx, 2);  // est: the flag constant, the address half
  r[v0] = hw_lw(ctx, cd_event::kDataEndEvent + cd_event::kKey, v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] == r[v1]) {
    r[v1] = cd_event::kDataEndEvent;
  } else {
    r[v0] = hw_lw(ctx, cd_event::kDataEvent + cd_event::kKey, v0);
    hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
    if (r[v0] != r[v1]) {
      r[v0] = 0;
      goto out;
    }
    r[v1] = cd_event::kDataEvent;
  }
  hw_sw(ctx, r[v1] + cd_event::kKey, 0);
  r[a0] = r[s0];
  r[a1] = r[v1] + cd_event::kResult;
  r[s0] = r[v1];
  hw_cycles(ctx, 6);  // est: the record's halves, the store, the arguments, the call
  HW_CALL(1, kStreamCopyResult);
  r[v0] = hw_lbu(ctx, r[s0] + cd_event::kCode, v0);
out:
  hw_frame_close(ctx, kFetchFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_data_event_notifications)
