// Keeping a channel's sounding voices in step with it: the per-frame update
// (vibrato as a triangle between -amplitude and +amplitude, the pitch
// offset, the fine pitch sent to each voice whose pitch changed), the volume
// refresh of its voices, and the three level setters that run it.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_channel_vibrato_and_volume)

namespace {
using namespace sound_work;
// s0 the channel, s1 the voice, s2 the bank slot, s3 the program, s4 the
// fine pitch; the pitch call's fifth word at sp+16.
constexpr hw::Frame kUpdateFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {ra, 44}}};
// The channel's levels at sp+16 and +18, a voice's at sp+20 and +22; s0 the
// channel, then each voice.
constexpr hw::Frame kRefreshFrame{32, {{s0, 24}, {ra, 28}}};
constexpr hw::Frame kSetterFrame{24, {{ra, 16}}};
constexpr uint32_t kChannelLeft = 16, kChannelRight = 18, kVoiceLeft = 20, kVoiceRight = 22;

struct Setter {
  uint32_t field;
};
constexpr Setter kVolumeSetter{kChVolume}, kPanSetter{kChPan}, kExpressionSetter{kChVolume2};

// velocity x channel level x voice level, its top byte.
uint32_t scaled(CPUState* ctx, uint32_t velocity, uint32_t channel_level, uint32_t voice_level) {
  hw_mult(ctx, velocity, hw_sext16(channel_level));
  hw_mult(ctx, hw_mflo(ctx), hw_sext16(voice_level));
  hw_cycles(ctx, 2);  // est: the shift and the move
  return static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 24);
}
}  // namespace

// The per-frame update. A delay counter above 0 holds the vibrato (counted
// down), below 0 holds it for good.
HW_GAME(80074C08, kSndGateCountdown, HW_NO_RESULT, hw_call(kSpuPitchBendVoice))
HW_BODY(func_80074C08) {
  HW_BEGIN(func_80074C08);
  hw_frame_open(ctx, kUpdateFrame);
  r[s0] = r[a0];
  r[v0] = hw_lh(ctx, r[a0] + kChModDelay, v0);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (static_cast<int32_t>(r[v0]) > 0) {
    hw_sh(ctx, r[s0] + kChModDelay, r[v0] - 1);
    hw_cycles(ctx, 2);  // est: the decrement and the store
  } else if (r[v0] == 0) {
    r[v0] = hw_lh(ctx, r[s0] + kChModPhase, v0);
    r[v1] = hw_lh(ctx, r[s0] + kChModStep, v1);
    r[a1] = hw_lh(ctx, r[s0] + kChModLimit, a1);
    r[v0] += r[v1];
    hw_cycles(ctx, 3);  // est: the sum, the compare and its branch
    if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(r[a1])) {
      hw_sh(ctx, r[s0] + kChModPhase, r[a1]);
      hw_sh(ctx, r[s0] + kChModStep, 0u - r[v1]);
      hw_cycles(ctx, 3);  // est: the negation and two stores
    } else if (static_cast<int32_t>(r[v0]) <= -static_cast<int32_t>(r[a1])) {
      hw_sh(ctx, r[s0] + kChModPhase, 0u - r[a1]);
      hw_sh(ctx, r[s0] + kChModStep, 0u - r[v1]);
      hw_cycles(ctx, 6);  // est: the negation, the compare, its branch, the negation, two stores
    } else {
      hw_sh(ctx, r[s0] + kChModPhase, r[v0]);
      hw_cycles(ctx, 4);  // est: the negation, the compare, its branch, the store
    }
  }
  r[v0] = hw_lh(ctx, r[s0] + kChModPhase, v0);
  r[v1] = hw_lb(ctx, r[s0] + kChModDepth, v1);
  hw_mult(ctx, static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 8), r[v1]);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 7);
  r[v1] = hw_lb(ctx, r[s0] + kChBendByte, v1);
  hw_sh(ctx, r[s0] + kChBend, r[v0] + r[v1]);
  r[v0] = hw_lw(ctx, r[s0] + kChVoiceMask, v0);
  hw_cycles(ctx, 6);  // est: two shifts, the sum, the store, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lbu(ctx, r[s0] + kChIsDrum, v0);
    r[s2] = hw_lbu(ctx, r[s0] + kChToneBank + r[v0], s2);
    r[s3] = hw_lbu(ctx, r[s0] + kChProgram, s3);
    r[s4] = hw_lbu(ctx, r[s0] + kChBend, s4);
    r[s1] = hw_lw(ctx, r[s0] + kChVoiceList, s1);
    hw_cycles(ctx, 3);  // est: the selector's sum, the test and its delay slot
    while (r[s1] != 0) {
      r[v0] = hw_lh(ctx, r[s1] + kVoBend, v0);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[v0] != r[s4]) {
        r[a0] = hw_lbu(ctx, r[s1] + kVoNumber, a0);
        r[a1] = r[s2];
        r[a2] = r[s3];
        r[a3] = hw_lbu(ctx, r[s1] + kVoNote, a3);
        hw_sw(ctx, r[sp] + 16, r[s4]);
        hw_cycles(ctx, 5);  // est: the copies, the store, the call and its delay slot
        HW_CALL(0, kSpuPitchBendVoice);
        hw_sh(ctx, r[s1] + kVoBend, r[s4]);
        hw_cycles(ctx, 1);  // est: the store
      }
      r[s1] = hw_lw(ctx, r[s1] + kNext, s1);
      hw_cycles(ctx, 2);  // est: the test and its branch
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_frame_close(ctx, kUpdateFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Volume refresh: the channel's levels once, each voice's after, the SPU
// given velocity x both levels >> 24.
HW_GAME(800750EC, kSndSetChannelVolume, HW_NO_RESULT, hw_call(kSndChannelLevels).with_args(3),
        hw_call(kSndToneLevels).with_args(3), hw_call(kSpuVoiceVolume).with_args(3))
HW_BODY(func_800750EC) {
  HW_BEGIN(func_800750EC);
  hw_frame_open(ctx, kRefreshFrame);
  r[s0] = r[a0];
  r[a1] = r[sp] + kChannelLeft;
  r[a2] = r[sp] + kChannelRight;
  hw_cycles(ctx, 5);  // est: the copy, two addresses, the call and its delay slot
  HW_CALL(0, kSndChannelLevels);
  r[s0] = hw_lw(ctx, r[s0] + kChVoiceList, s0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (r[s0] != 0) {
    r[a0] = r[s0];
    r[a1] = r[sp] + kVoiceLeft;
    r[a2] = r[sp] + kVoiceRight;
    hw_cycles(ctx, 5);  // est: the copy, two addresses, the call and its delay slot
    HW_CALL(1, kSndToneLevels);
    r[v0] = hw_lbu(ctx, r[s0] + kVoVelocity, v0);
    r[a1] = scaled(ctx, r[v0], hw_lh(ctx, r[sp] + kChannelLeft, v1), hw_lh(ctx, r[sp] + kVoiceLeft, a1));
    hw_sb(ctx, r[s0] + kVoVolLeft, r[a1]);
    r[a2] = scaled(ctx, r[v0], hw_lh(ctx, r[sp] + kChannelRight, v1), hw_lh(ctx, r[sp] + kVoiceRight, a2));
    hw_sb(ctx, r[s0] + kVoVolRight, r[a2]);
    r[a0] = hw_lbu(ctx, r[s0] + kVoNumber, a0);
    r[a1] = hw_lbu(ctx, r[s0] + kVoVolLeft, a1);
    r[a2] = hw_lbu(ctx, r[s0] + kVoVolRight, a2);
    hw_cycles(ctx, 4);  // est: two stores, the call and its delay slot
    HW_CALL(2, kSpuVoiceVolume);
    r[s0] = hw_lw(ctx, r[s0] + kNext, s0);
    hw_cycles(ctx, 2);  // est: the test and its branch
  }
  hw_frame_close(ctx, kRefreshFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The level setters: the byte stored in the call's delay slot, so before
// the refresh runs.
#define SND_SETTER_BODY(F, P)                                                   \
  HW_BODY(F) {                                                                  \
    HW_BEGIN(F);                                                                \
    hw_frame_open(ctx, kSetterFrame);                                           \
    hw_sb(ctx, r[a0] + (P).field, r[a1]);                                       \
    hw_cycles(ctx, 2); /* est: the call and the store in its delay slot */      \
    HW_CALL(0, kSndChannelVolumeRefresh);                                       \
    hw_frame_close(ctx, kSetterFrame);                                          \
    hw_cycles(ctx, 1); /* est: the return */                                    \
    HW_RETURN();                                                                \
    HW_END();                                                                   \
  }

HW_GAME(800751A8, kSndSetChannelPan, HW_NO_RESULT, hw_call(kSndChannelVolumeRefresh).with_args(1))
SND_SETTER_BODY(func_800751A8, kVolumeSetter)

HW_GAME(800751C8, kSndSetChannelExpression, HW_NO_RESULT, hw_call(kSndChannelVolumeRefresh).with_args(1))
SND_SETTER_BODY(func_800751C8, kPanSetter)

HW_GAME(800751E8, kSndNoteOn, HW_NO_RESULT, hw_call(kSndChannelVolumeRefresh).with_args(1))
SND_SETTER_BODY(func_800751E8, kExpressionSetter)

HW_PART_END(game_sound_driver_channel_vibrato_and_volume)
