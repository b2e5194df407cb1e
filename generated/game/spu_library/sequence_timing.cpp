// The sequencer's timing step: one tick of a sequence record's time. While
// no event is due the time left drops by the step (or, with the divider, by
// one every step + 1 ticks); otherwise the events due are read until the
// delta times add up to the step, and the rest is left for the next tick.
//
// Timing basis: the routine's steps and length (63 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_sequence_timing)

namespace {
constexpr hw::Frame kFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
}  // namespace

HW_GAME(80086120, kSeqEndOfPass, HW_NO_RESULT, hw_call(kSeqReadEvent).returns_to(0x800861D8u).with_args(2))
HW_BODY(func_80086120) {
  HW_BEGIN(func_80086120);
  hw_frame_open(ctx, kFrame);
  r[s3] = r[a0] << 16;
  r[s2] = r[a1] << 16;
  hw_cycles(ctx, 2);  // est: the two shifts
  r[s1] = seq_record::address(ctx, r[a0], r[a1]);
  r[v1] = hw_lw(ctx, r[s1] + seq_record::kDue, v1);
  r[a0] = hw_lh(ctx, r[s1] + seq_record::kStep, a0);
  r[v0] = r[v1] - r[a0];
  hw_cycles(ctx, 3);  // est: the difference, the test and its branch
  if (static_cast<int32_t>(r[v0]) > 0) {
    r[a1] = hw_lh(ctx, r[s1] + seq_record::kDivider, a1);
    hw_cycles(ctx, 4);  // est: the two sign tests and their branches
    if (static_cast<int32_t>(r[a1]) > 0) {
      hw_sh(ctx, r[s1] + seq_record::kDivider, r[a1] - 1);
      hw_cycles(ctx, 2);  // est: the decrement and the store
    } else if (r[a1] == 0) {
      hw_sh(ctx, r[s1] + seq_record::kDivider, r[a0]);
      hw_sw(ctx, r[s1] + seq_record::kDue, r[v1] - 1);
      hw_cycles(ctx, 3);  // est: the store, the decrement and its store
    } else {
      hw_sw(ctx, r[s1] + seq_record::kDue, r[v0]);
      hw_cycles(ctx, 1);  // est: the store
    }
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (static_cast<int32_t>(r[a0]) < static_cast<int32_t>(r[v1])) {
    hw_frame_close(ctx, kFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[s0] = r[v1];
  hw_cycles(ctx, 1);  // est: the accumulated time
  // Each event read may set the next delta; one of 0 follows at once.
  for (;;) {
    r[a0] = static_cast<uint32_t>(static_cast<int32_t>(r[s3]) >> 16);
    r[a1] = static_cast<uint32_t>(static_cast<int32_t>(r[s2]) >> 16);
    hw_cycles(ctx, 3);  // est: the two shifts and the call
    HW_CALL(0, kSeqReadEvent);
    r[v0] = hw_lw(ctx, r[s1] + seq_record::kDue, v0);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] == 0) continue;
    r[s0] += r[v0];
    r[v1] = hw_lh(ctx, r[s1] + seq_record::kStep, v1);
    hw_cycles(ctx, 3);  // est: the sum, the compare and its branch
    if (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(r[v1])) continue;
    break;
  }
  hw_sw(ctx, r[s1] + seq_record::kDue, r[s0] - r[v1]);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the difference, the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_sequence_timing)
