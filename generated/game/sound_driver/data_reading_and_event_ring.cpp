// Reading sequence data and the track's event ring: the variable-length
// quantity reader, a channel's vibrato step, and the push and drain of the
// eight-entry ring through which a vertical blank's notes reach the note-on.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_data_reading_and_event_ring)

namespace {
using namespace sound_work;
constexpr hw::Frame kDrainFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
}  // namespace

// A variable-length quantity: seven bits a byte, the top bit going on; no
// limit on its length, the bits above 31 shifted out.
HW_GAME(800746DC, kSndChannelVibratoStep, HW_LEAF)
HW_BODY(func_800746DC) {
  HW_BEGIN(func_800746DC);
  r[a1] = hw_lw(ctx, r[a0], a1);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the value
  do {
    r[v1] = hw_lbu(ctx, r[a1], v1);
    r[a1] += 1;
    r[v0] = (r[v0] << 7) | (r[v1] & 0x7Fu);
    hw_cycles(ctx, 7);  // est: the step, the mask, the shift, the or, the bit test, its branch and slot
    HW_LOOP_SAFE_POINT();
  } while (r[v1] & 0x80u);
  hw_sw(ctx, r[a0], r[a1]);
  hw_cycles(ctx, 2);  // est: the store and the return
  HW_RETURN();
  HW_END();
}

// The vibrato step: amplitude / ((127 - rate) >> 3); a divisor of 0 gives
// the divider's -1 or 1.
HW_GAME(80074710, kSndEventPush, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80074710) {
  HW_BEGIN(func_80074710);
  r[v0] = hw_lh(ctx, r[a0] + kChModRate, v0);
  r[v1] = hw_lh(ctx, r[a0] + kChModLimit, v1);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(127u - r[v0]) >> 3);
  hw_div(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 3);  // est: the difference, the shift, the divide
  r[v0] = hw_mflo(ctx);
  hw_sh(ctx, r[a0] + kChModStep, r[v0]);
  hw_cycles(ctx, 3);  // est: the quotient's move, the store, the return
  HW_RETURN();
  HW_END();
}

// Push: the entry of count AND 7, its words in the order channel, note,
// velocity, gate; the count re-read and raised without a bound.
HW_GAME(80074758, kSndEventDrain, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80074758) {
  HW_BEGIN(func_80074758);
  r[v0] = hw_lw(ctx, r[a0] + kTrPendingCount, v0);
  r[v1] = hw_lw(ctx, r[sp] + 16, v1);
  r[v0] = r[a0] + kTrRing + ((r[v0] & (kRingEntries - 1)) << 4);
  hw_sw(ctx, r[v0] + kRgChannel, r[a1]);
  hw_sw(ctx, r[v0] + kRgNote, r[a2] & 0xFFu);
  hw_sw(ctx, r[v0] + kRgVelocity, r[a3] & 0xFFu);
  hw_sw(ctx, r[v0] + kRgGate, r[v1]);
  r[v0] = hw_lw(ctx, r[a0] + kTrPendingCount, v0);
  r[v0] += 1;
  hw_sw(ctx, r[a0] + kTrPendingCount, r[v0]);
  hw_cycles(ctx, 12);  // est: the entry's mask, shift and sums, two masks, five stores, the increment, the return
  HW_RETURN();
  HW_END();
}

// Drain: at most eight entries in entry order, each read just before its
// note-on; the count to 0 after. A count of 0 or below is left alone.
HW_GAME(8007479C, kSndTrackEvent, HW_NO_RESULT, hw_call(kSndNoteOn))
HW_BODY(func_8007479C) {
  HW_BEGIN(func_8007479C);
  hw_frame_open(ctx, kDrainFrame);
  r[s0] = r[a0];
  r[s2] = hw_lw(ctx, r[a0] + kTrPendingCount, s2);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (static_cast<int32_t>(r[s2]) > 0) {
    if (static_cast<int32_t>(r[s2]) > static_cast<int32_t>(kRingEntries)) r[s2] = kRingEntries;
    r[s1] = 0;
    r[s3] = r[s0] + kTrRing;
    hw_cycles(ctx, 5);  // est: the bound's compare and move, the counter, the first entry
    while (static_cast<int32_t>(r[s1]) < static_cast<int32_t>(r[s2])) {
      r[a0] = hw_lw(ctx, r[s3] + kRgChannel, a0);
      r[a1] = hw_lh(ctx, r[s3] + kRgNote, a1);
      r[a2] = hw_lh(ctx, r[s3] + kRgVelocity, a2);
      r[a3] = hw_lw(ctx, r[s3] + kRgGate, a3);
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kSndNoteOn);
      r[s1] += 1;
      r[s3] += kRingEntrySize;
      hw_cycles(ctx, 4);  // est: two increments, the compare and its branch
    }
    hw_sw(ctx, r[s0] + kTrPendingCount, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_frame_close(ctx, kDrainFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_data_reading_and_event_ring)
