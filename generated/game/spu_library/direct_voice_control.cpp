// The direct voice entries beside the note-on: the key-off of one voice
// (under the busy flag), the bend of a directly started note, the release of
// every unreserved voice (silenced in the SPU at once, keyed off at the next
// tick), and the voice tick run under the busy flag once per vertical blank.
//
// Timing basis: the routines' steps and lengths (29, 36, 81 and 15 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_direct_voice_control)

namespace {
using namespace voice_tables;
constexpr hw::Frame kSmallFrame{24, {{ra, 16}}};
constexpr hw::Frame kBendFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {ra, 40}}};
constexpr hw::Frame kReleaseFrame{104, {{s0, 80}, {s1, 84}, {s2, 88}, {s3, 92}, {ra, 96}}};
constexpr uint32_t kRestMask = kAttrLeft | kAttrRight | kAttrPitch | kAttrStart | kAttrEnv1 | kAttrEnv2;
constexpr uint32_t kRestPitch = 0x1000, kRestStart = 0x1000, kRestEnv1 = 0x80FF, kRestEnv2 = 0x4000;
}  // namespace

// Key-off: 0, or -1 when the library is busy or the voice is 24 or more.
HW_GAME(8008757C, kSpuPitchBendVoice, HW_NO_FLAGS, hw_call(kVoiceKeyOff).returns_to(0x800875D4u).with_args(0))
HW_BODY(func_8008757C) {
  HW_BEGIN(func_8008757C);
  hw_frame_open(ctx, kSmallFrame);
  r[v1] = hw_lw(ctx, kSoundBusy, v1);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // est: the address half, the result, the compare and its branch
  if (r[v1] != 1) {
    hw_sw(ctx, kSoundBusy, 1);
    r[a0] &= 0xFFFFu;
    hw_cycles(ctx, 4);  // est: the constant, the store, the mask, the compare
    if (r[a0] >= kVoices) {
      hw_sw(ctx, kSoundBusy, 0);
      r[v0] = 0xFFFFFFFFu;
      hw_cycles(ctx, 2);  // est: the store and the result
    } else {
      hw_sh(ctx, kCtxVoice, r[a0]);
      r[a0] = 0;
      hw_cycles(ctx, 3);  // est: the store, the argument and the call
      HW_CALL(0, kVoiceKeyOff);
      hw_sw(ctx, kSoundBusy, 0);
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the store and the result
    }
  }
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Bend: a failed selection is not reported; the bend routine compares the
// voice's note with the bank and program all the same.
HW_GAME(800875F0, kSpuReverbDepth, HW_NO_FLAGS, hw_call(kSelectBankProgram).returns_to(0x8008762Cu).with_args(2),
        hw_call(kVoicePitchBend).returns_to(0x80087654u))
HW_BODY(func_800875F0) {
  HW_BEGIN(func_800875F0);
  hw_frame_open(ctx, kBendFrame);
  r[s0] = r[a0];
  r[s1] = hw_sext16(r[a1]);
  r[s2] = hw_sext16(r[a2]);
  r[s3] = hw_lhu(ctx, r[sp] + 64, s3);
  r[a0] = r[s1];
  r[a1] = r[s2];
  hw_cycles(ctx, 8);  // est: the copy, two extension pairs, the arguments, the call
  HW_CALL(0, kSelectBankProgram);
  hw_sh(ctx, kCtxOwner, kDirectOwner);
  r[a0] = hw_sext16(r[s0]);
  r[a1] = kDirectOwner;
  r[a2] = r[s1];
  r[a3] = r[s2];
  hw_sw(ctx, r[sp] + 16, r[s3]);
  hw_cycles(ctx, 9);  // est: the constant, two stores, the extension pair, the arguments, the call
  HW_CALL(1, kVoicePitchBend);
  r[v0] = (r[v0] & 0xFFFFu) == 0 ? 0xFFFFFFFFu : 0u;
  hw_frame_close(ctx, kBendFrame);
  hw_cycles(ctx, 4);  // est: the mask, the test, the result, the return
  HW_RETURN();
  HW_END();
}

// Release: every library voice whose reserved bit is clear goes silent in the
// SPU at once and is keyed off in the bookkeeping.
HW_GAME(80087080, 0x80087080u + 324, HW_NO_RESULT,  // the entry + its 324 bytes
        hw_call(kSetVoiceAttributes).returns_to(0x80087174u).with_args(1),
        hw_call(kVoiceKeyOff).returns_to(0x80087184u).with_args(1))
HW_BODY(func_80087080) {
  HW_BEGIN(func_80087080);
  hw_frame_open(ctx, kReleaseFrame);
  hw_sw(ctx, r[sp] + 16 + kReqMask, kRestMask);
  hw_sh(ctx, r[sp] + 16 + kReqPitch, kRestPitch);
  hw_sw(ctx, r[sp] + 16 + kReqStart, kRestStart);
  hw_sh(ctx, r[sp] + 16 + kReqEnv1, kRestEnv1);
  hw_sh(ctx, r[sp] + 16 + kReqEnv2, kRestEnv2);
  hw_sh(ctx, r[sp] + 16 + kReqLeft, 0);
  hw_sh(ctx, r[sp] + 16 + kReqRight, 0);
  r[s0] = 0;
  hw_cycles(ctx, 14);  // est: the constants' halves, seven stores, the counter
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(hw_lb(ctx, kCtxVoiceCount, v0))) {
    r[v0] = hw_lw(ctx, kReservedVoices, v0);
    hw_cycles(ctx, 5);  // est: the count's compare and branch, the shift, the test and its branch
    if (((r[v0] >> (r[s0] & 31)) & 1u) == 0) {
      r[s1] = state(r[s0]);
      hw_sh(ctx, r[s1] + kField2, kVoices);
      hw_sh(ctx, r[s1] + kEnvelopeCopy, 0);
      hw_sh(ctx, r[s1] + kOwner, 0xFF);
      hw_sh(ctx, r[s1] + kToneBlock, 0);
      hw_sh(ctx, r[s1] + kProgram, 0);
      hw_sh(ctx, r[s1] + kTone, 0xFF);
      hw_sh(ctx, r[s1] + kVolume, 0);
      hw_sw(ctx, r[sp] + 16 + kReqVoices, 1u << (r[s0] & 31));
      r[a0] = r[sp] + 16;
      hw_cycles(ctx, 14);  // est: the record's address, the constants, eight stores, the argument, the call
      HW_CALL(0, kSetVoiceAttributes);
      hw_sh(ctx, kCtxVoice, r[s0]);
      r[a0] = 1;
      hw_cycles(ctx, 3);  // est: the store, the argument, the call
      HW_CALL(1, kVoiceKeyOff);
    }
    r[s0] = (r[s0] + 1) & 0xFFFFu;
    hw_cycles(ctx, 2);  // est: the increment and its mask
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kReleaseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The voice tick under the busy flag: skipped while a tick or a direct entry runs.
HW_GAME(800871D0, 0x800871D0u + 60, HW_NO_RESULT,  // the entry + its 60 bytes
        hw_call(kVoiceTick).returns_to(0x800871F4u).with_args(0))
HW_BODY(func_800871D0) {
  HW_BEGIN(func_800871D0);
  hw_frame_open(ctx, kSmallFrame);
  r[v1] = hw_lw(ctx, kSoundBusy, v1);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its branch
  if (r[v1] != 1) {
    hw_sw(ctx, kSoundBusy, 1);
    hw_cycles(ctx, 3);  // est: the constant, the store, the call
    HW_CALL(0, kVoiceTick);
    hw_sw(ctx, kSoundBusy, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_direct_voice_control)
