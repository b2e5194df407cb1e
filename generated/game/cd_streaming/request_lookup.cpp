// Queries on the command queue's requests: a request's outcome looked up by
// its key in the history ring of finished requests (0 while it has not
// finished, 6 when its record has been overwritten), and the queue's length.
//
// A key the ring holds reports its newest record: the forward search from the
// oldest record only tells whether to search at all, the backward search from
// the newest finds the record.
//
// Timing basis: the described steps and the routines' lengths (496 and 16
// bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_request_lookup)

namespace {
constexpr uint32_t kNoRecord = 6;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// a0 the key (0: the newest finished request), a1 an 8-byte buffer for the
// result bytes or 0. v0 = the record's completion code, 0 while the request
// has not finished, 6 when there is no record to report.
HW_GAME(80091EB0, kStreamFetchDataEvent, HW_NO_FLAGS, hw_call(kStreamPollCompletion).with_args(1),
        hw_call(kStreamCopyResult).with_args(2))
HW_BODY(func_80091EB0) {
  HW_BEGIN(func_80091EB0);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: two moves, the test
  if (r[s0] == 0) {
    r[v0] = hw_lw(ctx, cd_event::kHistoryIndex, v0);
    r[v0] -= 1;
    hw_cycles(ctx, 3);  // est: the address half, the decrement, the sign test
    if (s32(r[v0]) < 0) {
      r[v0] = cd_event::kHistoryCount - 1;
      hw_cycles(ctx, 1);  // est: the wrap
    }
    r[v1] = cd_event::history(r[v0]);
    hw_cycles(ctx, 3);  // est: times 16, the ring's halves
    r[a0] = hw_lw(ctx, r[v1] + cd_event::kKey, a0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[a0] == 0) {
      r[v0] = kNoRecord;
      goto out;
    }
    goto report;
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(0, kStreamPollCompletion);
  // Forward from the oldest record: is the key in the ring at all?
  r[v0] = hw_lw(ctx, cd_event::kHistoryIndex, v0);
  r[a2] = cd_event::kHistoryCount;
  hw_cycles(ctx, 2);  // est: the address half, the count
  do {
    r[v1] = cd_event::history(r[v0]);
    r[a0] = hw_lw(ctx, r[v1] + cd_event::kKey, a0);
    hw_cycles(ctx, 6);  // est: times 16, the ring's halves, the compare and its delay slot
    if (r[a0] == r[s0]) goto backward;
    r[v0] += 1;
    r[a2] -= 1;
    hw_cycles(ctx, 3);  // est: the step, the wrap test and its branch
    if (r[v0] == cd_event::kHistoryCount) {
      r[v0] = 0;
      hw_cycles(ctx, 1);  // est: the wrap
    }
    hw_cycles(ctx, 2);  // est: the count test and its branch
    HW_LOOP_SAFE_POINT();
  } while (r[a2] != 0);
  // Not there: older than the oldest record means overwritten, else not
  // finished yet.
  r[v0] = hw_lw(ctx, cd_event::kHistoryIndex, v0);
  hw_cycles(ctx, 3);  // est: times 16, the ring's halves
  r[a0] = hw_lw(ctx, cd_event::history(r[v0]) + cd_event::kKey, a0);
  hw_cycles(ctx, 3);  // est: the signed compare, the branch and its delay slot
  if (!(s32(r[s0]) < s32(r[a0]))) {
    r[v0] = 0;
    goto out;
  }
backward:
  r[v0] = hw_lw(ctx, cd_event::kHistoryIndex, v0);
  r[v0] -= 1;
  r[a2] = cd_event::kHistoryCount;
  hw_cycles(ctx, 4);  // est: the address half, the decrement, the count, the sign test
  if (s32(r[v0]) < 0) {
    r[v0] = cd_event::kHistoryCount - 1;
    hw_cycles(ctx, 1);  // est: the wrap
  }
  do {
    r[v1] = cd_event::history(r[v0]);
    r[a0] = hw_lw(ctx, r[v1] + cd_event::kKey, a0);
    hw_cycles(ctx, 6);  // est: times 16, the ring's halves, the compare and its delay slot
    if (r[a0] == r[s0]) goto report;
    r[v0] -= 1;
    r[a2] -= 1;
    hw_cycles(ctx, 3);  // est: the step, the sign test and its branch
    if (s32(r[v0]) < 0) {
      r[v0] = cd_event::kHistoryCount - 1;
      hw_cycles(ctx, 1);  // est: the wrap
    }
    hw_cycles(ctx, 2);  // est: the count test and its branch
    HW_LOOP_SAFE_POINT();
  } while (r[a2] != 0);
  r[v0] = kNoRecord;
  hw_cycles(ctx, 1);  // est: the result
  goto out;
report:
  // The record at v1, word by word into the lookup copy; its result bytes to
  // the caller's buffer.
  for (uint32_t w = 0; w < cd_event::kRecordSize; w += 4)
    hw_sw(ctx, cd_event::kLookupCopy + w, hw_lw(ctx, r[v1] + w, a0));
  r[a0] = r[s1];
  r[a1] = cd_event::kLookupCopy + cd_event::kResult;
  hw_cycles(ctx, 9);  // est: four stores, the argument and its halves, the call
  HW_CALL(1, kStreamCopyResult);
  r[v0] = hw_lbu(ctx, cd_event::kLookupCopy + cd_event::kCode, v0);
  hw_cycles(ctx, 1);  // est: the address half
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The queue's count.
HW_GAME(80092134, kStreamQueueFrame, HW_LEAF)
HW_BODY(func_80092134) {
  HW_BEGIN(func_80092134);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, cd_queue::kCount, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_request_lookup)
