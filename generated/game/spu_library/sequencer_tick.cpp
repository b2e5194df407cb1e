// The sequencer tick: under the library's busy flag, the voice tick, then
// every record of every open slot served from its flag word (the timing step
// and, only after one, the volume and tempo ramps; then pause, resume and
// stop); with the three small servers of one record: the timing step's
// 16-bit call, the sequence-volume ramp step and the pause.
//
// Timing basis: the routines' steps and lengths (156, 130, 38 and 11 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_sequencer_tick)

namespace {
constexpr hw::Frame kTickFrame{
    56, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {s6, 40}, {s7, 44}, {fp, 48}, {ra, 52}}};
constexpr hw::Frame kRampFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {ra, 48}}};
constexpr hw::Frame kPauseFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kTimingFrame{24, {{ra, 16}}};
constexpr uint32_t kLevelMax = 127;

// The record's flag word through the slot's table entry (fp) and 176 x index (s0).
uint32_t record_flags(CPUState* ctx) {
  uint32_t* r = ctx->gpr;
  const uint32_t base = hw_lw(ctx, r[hw::regs::fp], hw::regs::v0);
  hw_cycles(ctx, 1);  // est: the record's sum
  return hw_lw(ctx, base + r[hw::regs::s0] + seq_record::kFlags, hw::regs::v0);
}

uint32_t clamp_level(uint32_t v) {
  const int32_t s = static_cast<int32_t>(v);
  return s < 0 ? 0u : (s > static_cast<int32_t>(kLevelMax) ? kLevelMax : v);
}
}  // namespace

// The tick does nothing while the busy flag is 1 (a direct voice routine or
// another tick is working); the counts are re-read before every slot and
// record, the flag word before every test.
HW_GAME(80085BD0, kSeqVolumeRampStep, HW_NO_RESULT, hw_call(kVoiceTick).returns_to(0x80085C1Cu).with_args(0),
        hw_call(kSeqTimingCall).returns_to(0x80085CA8u).with_args(2),
        hw_call(kSeqVolumeRampStep).returns_to(0x80085CD0u).with_args(2),
        hw_call(kSeqVolumeRampStep).returns_to(0x80085CF8u).with_args(2),
        hw_call(kTempoRampStep).returns_to(0x80085D20u).with_args(2),
        hw_call(kTempoRampStep).returns_to(0x80085D48u).with_args(2),
        hw_call(kSeqPause).returns_to(0x80085D70u).with_args(2),
        hw_call(kSeqResume).returns_to(0x80085D98u).with_args(2),
        hw_call(kSeqStop).returns_to(0x80085DC0u).with_args(2))
HW_BODY(func_80085BD0) {
  HW_BEGIN(func_80085BD0);
  hw_frame_open(ctx, kTickFrame);
  r[v1] = hw_lw(ctx, kSoundBusy, v1);
  hw_cycles(ctx, 4);  // est: the address half, the constant, the compare and its branch
  if (r[v1] == 1) {
    hw_frame_close(ctx, kTickFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  hw_sw(ctx, kSoundBusy, 1);
  hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
  HW_CALL(0, kVoiceTick);
  r[s7] = 0;
  hw_cycles(ctx, 1);  // est: the slot counter
  while (static_cast<int32_t>(r[s7]) < static_cast<int32_t>(hw_lh(ctx, kSeqSlotCount, v0))) {
    r[v0] = hw_lw(ctx, kSeqOpenSlots, v0);
    hw_cycles(ctx, 6);  // est: the count's compare and branch, the bit's shift, the and, the test, its branch
    if ((r[v0] >> (r[s7] & 31u)) & 1u) {
      r[fp] = kSeqSlotTable + 4 * r[s7];
      r[s4] = hw_sext16(r[s7]);
      r[s6] = 0;
      r[s0] = 0;
      r[s3] = 0;
      hw_cycles(ctx, 7);  // est: the table entry's address, the slot's extension pair, three counters
      while (static_cast<int32_t>(r[s6]) < static_cast<int32_t>(hw_lh(ctx, kSeqRecordCount, v0))) {
        r[v0] = record_flags(ctx);
        hw_cycles(ctx, 4);  // est: the count's compare and branch, the bit test and its branch
        if (r[v0] & seq_record::kPlaying) {
          r[s1] = static_cast<uint32_t>(static_cast<int32_t>(r[s3]) >> 16);
          r[a0] = r[s4];
          r[a1] = r[s1];
          hw_cycles(ctx, 4);  // est: the index's shift, the arguments, the call
          HW_CALL(1, kSeqTimingCall);
          r[v0] = record_flags(ctx);
          hw_cycles(ctx, 2);  // est: the bit test and its branch
          if (r[v0] & seq_record::kVolumeRamp) {
            r[a0] = r[s4];
            r[a1] = r[s1];
            hw_cycles(ctx, 3);  // est: the arguments and the call
            HW_CALL(2, kSeqVolumeRampStep);
          }
          r[v0] = record_flags(ctx);
          hw_cycles(ctx, 2);  // est: the bit test and its branch
          if (r[v0] & seq_record::kVolumeRamp2) {
            r[a0] = r[s4];
            r[a1] = r[s1];
            hw_cycles(ctx, 3);  // est: the arguments and the call
            HW_CALL(3, kSeqVolumeRampStep);
          }
          r[v0] = record_flags(ctx);
          hw_cycles(ctx, 2);  // est: the bit test and its branch
          if (r[v0] & seq_record::kTempoRamp) {
            r[a0] = r[s4];
            r[a1] = r[s1];
            hw_cycles(ctx, 3);  // est: the arguments and the call
            HW_CALL(4, kTempoRampStep);
          }
          r[v0] = record_flags(ctx);
          hw_cycles(ctx, 2);  // est: the bit test and its branch
          if (r[v0] & seq_record::kTempoRamp2) {
            r[a0] = r[s4];
            r[a1] = r[s1];
            hw_cycles(ctx, 3);  // est: the arguments and the call
            HW_CALL(5, kTempoRampStep);
          }
        }
        r[v0] = record_flags(ctx);
        hw_cycles(ctx, 2);  // est: the bit test and its branch
        if (r[v0] & seq_record::kPauseRequest) {
          r[a0] = r[s4];
          r[a1] = static_cast<uint32_t>(static_cast<int32_t>(r[s3]) >> 16);
          hw_cycles(ctx, 3);  // est: the arguments and the call
          HW_CALL(6, kSeqPause);
        }
        r[v0] = record_flags(ctx);
        hw_cycles(ctx, 2);  // est: the bit test and its branch
        if (r[v0] & seq_record::kResumeRequest) {
          r[a0] = r[s4];
          r[a1] = static_cast<uint32_t>(static_cast<int32_t>(r[s3]) >> 16);
          hw_cycles(ctx, 3);  // est: the arguments and the call
          HW_CALL(7, kSeqResume);
        }
        r[v0] = record_flags(ctx);
        hw_cycles(ctx, 2);  // est: the bit test and its branch
        if (r[v0] & seq_record::kStopRequest) {
          r[a0] = r[s4];
          r[a1] = static_cast<uint32_t>(static_cast<int32_t>(r[s3]) >> 16);
          hw_cycles(ctx, 3);  // est: the arguments and the call
          HW_CALL(8, kSeqStop);
          r[v0] = hw_lw(ctx, r[fp], v0);
          hw_sw(ctx, r[v0] + r[s0] + seq_record::kFlags, 0);
          hw_cycles(ctx, 2);  // est: the sum and the store
        }
        r[s6] += 1;
        r[s0] += seq_record::kSize;
        r[s3] += 0x10000u;
        hw_cycles(ctx, 3);  // est: the three counters
        HW_LOOP_SAFE_POINT();
      }
    }
    r[s7] += 1;
    hw_cycles(ctx, 1);  // est: the slot counter
    HW_LOOP_SAFE_POINT();
  }
  hw_sw(ctx, kSoundBusy, 0);
  hw_frame_close(ctx, kTickFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// One ramp step: the change due after e of L ticks, applied to both factors
// as far as it differs from what was applied; the ramp ends when its length
// has passed or both factors reach 127 or 0. The factors are copied to +92/+94.
HW_GAME(80085E40, kSeqPause, HW_NO_RESULT, hw_call(kSeqGetVolume).returns_to(0x80085F40u).with_args(3),
        hw_call(kSeqSetVolume).returns_to(0x80085FA0u),
        hw_call(kSeqGetVolume).returns_to(0x80086024u).with_args(3))
HW_BODY(func_80085E40) {
  HW_BEGIN(func_80085E40);
  hw_frame_open(ctx, kRampFrame);
  r[s0] = hw_sext16(r[a0]);
  r[s1] = hw_sext16(r[a1]);
  r[s2] = seq_record::owner_id(r[s0], r[s1]);
  hw_cycles(ctx, 6);  // est: two extension pairs, the owner id's shift and or
  r[s3] = seq_record::address(ctx, r[s0], r[s1]);
  r[v0] = hw_lw(ctx, r[s3] + seq_record::kVolumeRampElapsed, v0) + 1;
  hw_sw(ctx, r[s3] + seq_record::kVolumeRampElapsed, r[v0]);
  r[v1] = hw_lw(ctx, r[s3] + seq_record::kVolumeRampLength, v1);
  hw_cycles(ctx, 4);  // est: the increment, the store, the compare and its branch
  if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[v0])) {
    seq_record::clear_flags(ctx, r[s3], seq_record::kVolumeRamp);
  } else {
    r[a0] = hw_lh(ctx, r[s3] + seq_record::kVolumeRampTotal, a0);
    hw_mult(ctx, r[a0], r[v0]);
    r[a0] = hw_mflo(ctx);
    hw_div(ctx, r[a0], r[v1]);
    r[v0] = hw_mflo(ctx);
    r[a1] = hw_lh(ctx, r[s3] + seq_record::kVolumeRampDone, a1);
    r[s4] = r[v0] - r[a1];
    hw_cycles(ctx, 6);  // est: the division's plain trap steps, the difference, the test and its branch
    if (r[s4] != 0) {
      hw_sh(ctx, r[s3] + seq_record::kVolumeRampDone, r[v0]);
      r[a0] = r[s2];
      r[a1] = r[sp] + 16;
      r[a2] = r[sp] + 18;
      hw_cycles(ctx, 5);  // est: the store, the arguments, the call
      HW_CALL(0, kSeqGetVolume);
      r[v0] = hw_lhu(ctx, r[sp] + 16, v0);
      r[s5] = clamp_level(r[s4] + r[v0]);
      r[v0] = hw_lhu(ctx, r[sp] + 18, v0);
      r[s4] = clamp_level(r[s4] + r[v0]);
      r[a0] = r[s2];
      r[a1] = r[s5];
      r[a2] = r[s4];
      r[a3] = 1;
      hw_cycles(ctx, 14);  // est: two sums, their two-sided clamps, the arguments, the call
      HW_CALL(1, kSeqSetVolume);
      hw_cycles(ctx, 4);  // est: the two compares and their branches
      if ((r[s5] == kLevelMax && r[s4] == kLevelMax) || (r[s5] == 0 && r[s4] == 0)) {
        r[s3] = seq_record::address(ctx, r[s0], r[s1]);
        seq_record::clear_flags(ctx, r[s3], seq_record::kVolumeRamp);
      }
    }
  }
  r[s3] = seq_record::address(ctx, r[s0], r[s1]);
  r[a0] = r[s2];
  r[a1] = r[s3] + seq_record::kVolumeCopyLeft;
  r[a2] = r[s3] + seq_record::kVolumeCopyRight;
  hw_cycles(ctx, 4);  // est: the arguments, the call
  HW_CALL(2, kSeqGetVolume);
  hw_frame_close(ctx, kRampFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Pause: the owner's voices keyed off, play state 0, the request cleared.
HW_GAME(80086050, kSeqTimingCall, HW_NO_RESULT, hw_call(kReleaseOwnerVoices).returns_to(0x800860B0u).with_args(1))
HW_BODY(func_80086050) {
  HW_BEGIN(func_80086050);
  hw_frame_open(ctx, kPauseFrame);
  r[s0] = hw_sext16(r[a0]);
  r[s1] = hw_sext16(r[a1]);
  r[a0] = seq_record::owner_id(r[s0], r[s1]);
  hw_cycles(ctx, 8);  // est: two extension pairs, the owner id's shift, or and extension pair, the call
  HW_CALL(0, kReleaseOwnerVoices);
  r[s2] = seq_record::address(ctx, r[s0], r[s1]);
  hw_sb(ctx, r[s2] + seq_record::kPlayState, 0);
  r[s2] = seq_record::address(ctx, r[s0], r[s1]);
  seq_record::clear_flags(ctx, r[s2], seq_record::kPauseRequest);
  hw_frame_close(ctx, kPauseFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

HW_GAME(800860F0, kSeqTimingStep, HW_NO_RESULT, hw_call(kSeqTimingStep).returns_to(0x8008610Cu).with_args(2))
HW_BODY(func_800860F0) {
  HW_BEGIN(func_800860F0);
  hw_frame_open(ctx, kTimingFrame);
  r[a0] = hw_sext16(r[a0]);
  r[a1] = hw_sext16(r[a1]);
  hw_cycles(ctx, 6);  // est: two extension pairs, the call and its delay slot
  HW_CALL(0, kSeqTimingStep);
  hw_frame_close(ctx, kTimingFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_sequencer_tick)
