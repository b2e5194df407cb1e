// The reset of the library's voice tables: pending records, update flags and
// bank slots cleared, the SPU RAM block table set up, every managed voice put
// into a silent rest state in the SPU and freed in the bookkeeping, the
// requests this leaves discarded, then one voice tick.
//
// Timing basis: the routine's steps and length (212 words), estimated per
// stretch; the clearing loops charged per pass.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_reset)

namespace {
using namespace voice_tables;
constexpr hw::Frame kFrame{112, {{s0, 80}, {s1, 84}, {s2, 88}, {s3, 92}, {s4, 96}, {s5, 100}, {ra, 104}}};
constexpr uint32_t kBlockEntries = 32, kBankSlots = 16;
constexpr uint32_t kRestMask = kAttrLeft | kAttrRight | kAttrPitch | kAttrStart | kAttrEnv1 | kAttrEnv2;
constexpr uint32_t kFullDepth = 0x3FFF, kProgramSlotsDefault = 128;
}  // namespace

// A count of 24 or more, or a negative one, gives 24.
HW_GAME(80087F30, kNotePitchFromContext, HW_NO_RESULT,
        hw_call(kTransferPendingSet).returns_to(0x80087F5Cu).with_args(1),
        hw_call(kSpuRamBlockTableInit).returns_to(0x80087F74u).with_args(2),
        hw_call(kSetVoiceAttributes).returns_to(0x800881B4u).with_args(1),
        hw_call(kVoiceKeyOff).returns_to(0x800881C4u).with_args(0),
        hw_call(kVoiceTick).returns_to(0x8008825Cu).with_args(0))
HW_BODY(func_80087F30) {
  HW_BEGIN(func_80087F30);
  hw_frame_open(ctx, kFrame);
  r[s1] = r[a0];
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the copy, the argument, the call
  HW_CALL(0, kTransferPendingSet);
  hw_sh(ctx, kReleaseRateOffset, 0);
  r[a0] = kBlockEntries;
  r[a1] = kSpuRamBlocks;
  hw_cycles(ctx, 5);  // est: the store, the arguments' halves, the call
  HW_CALL(1, kSpuRamBlockTableInit);
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the counter
  do {
    hw_sh(ctx, kVoicePending + 2 * r[v1], 0);
    r[v1] = (r[v1] + 1) & 0xFFFFu;
    hw_cycles(ctx, 5);  // est: the address, the store, the increment and its mask, the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] < kVoices * kPendingSize / 2);
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the counter
  do {
    hw_sb(ctx, kVoiceUpdateFlags + r[v1], 0);
    r[v1] = (r[v1] + 1) & 0xFFFFu;
    hw_cycles(ctx, 5);  // est: the address, the store, the increment and its mask, the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] < kVoices);
  hw_sh(ctx, kBankSlotsInUse, 0);
  r[v1] = 0;
  hw_cycles(ctx, 2);  // est: the store and the counter
  do {
    hw_sb(ctx, kBankSlotStates + r[v1], 0);
    r[v1] = (r[v1] + 1) & 0xFFFFu;
    hw_cycles(ctx, 5);  // est: the address, the store, the increment and its mask, the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] < kBankSlots);
  r[s1] = hw_sext8(r[s1]);
  r[s2] = r[s1] < kVoices ? r[s1] : kVoices;
  hw_sb(ctx, kCtxVoiceCount, r[s2]);
  hw_sw(ctx, r[sp] + 16 + kReqMask, kRestMask);
  hw_sh(ctx, r[sp] + 16 + kReqPitch, 0x1000);
  hw_sw(ctx, r[sp] + 16 + kReqStart, 0x1000);
  hw_sh(ctx, r[sp] + 16 + kReqEnv1, 0x80FF);
  hw_sh(ctx, r[sp] + 16 + kReqEnv2, 0x4000);
  hw_sh(ctx, r[sp] + 16 + kReqLeft, 0);
  hw_sh(ctx, r[sp] + 16 + kReqRight, 0);
  r[s0] = 0;
  hw_cycles(ctx, 20);  // est: the extension pair, the compare, the count's store, the constants' halves, seven stores
  while (r[s0] < r[s2]) {
    r[s3] = state(r[s0]);
    hw_sh(ctx, r[s3] + kField2, kVoices);
    hw_sh(ctx, r[s3] + kWaveform, 0xFF);
    hw_sb(ctx, r[s3] + kState, kFree);
    hw_sh(ctx, r[s3] + kKeyedPitch, 0);
    hw_sh(ctx, r[s3] + kEnvelopeCopy, 0);
    hw_sh(ctx, r[s3] + kOwner, 0xFFFF);
    hw_sh(ctx, r[s3] + kToneBlock, 0);
    hw_sh(ctx, r[s3] + kProgram, 0);
    hw_sh(ctx, r[s3] + kTone, 0xFF);
    hw_sh(ctx, r[s3] + kField8, 0);
    hw_sh(ctx, r[s3] + kField12, 0);
    hw_sb(ctx, r[s3] + kPan, 0x40);
    hw_sh(ctx, r[s3] + kVolume, 0);
    hw_sh(ctx, r[s3] + kNotify1, 0);
    hw_sh(ctx, r[s3] + kField32, 0);
    hw_sh(ctx, r[s3] + kField34, 0);
    hw_sh(ctx, r[s3] + kField36, 0);
    hw_sh(ctx, r[s3] + kNotify2, 0);
    hw_sh(ctx, r[s3] + kField44, 0);
    hw_sh(ctx, r[s3] + kField46, 0);
    hw_sh(ctx, r[s3] + kField48, 0);
    hw_sh(ctx, r[s3] + kField50, 0);
    hw_sh(ctx, r[s3] + kField38, 0);
    hw_sw(ctx, r[sp] + 16 + kReqVoices, 1u << r[s0]);
    r[a0] = r[sp] + 16;
    hw_cycles(ctx, 33);  // est: the record's address, the constants, twenty-four stores, the shift, the call
    HW_CALL(2, kSetVoiceAttributes);
    hw_sh(ctx, kCtxVoice, r[s0]);
    hw_cycles(ctx, 3);  // est: the store and the call
    HW_CALL(3, kVoiceKeyOff);
    r[s0] = (r[s0] + 1) & 0xFFFFu;
    hw_cycles(ctx, 3);  // est: the increment, its mask, the compare
    HW_LOOP_SAFE_POINT();
  }
  hw_sw(ctx, kReverbRequest + kRevMask, 0);
  hw_sh(ctx, kReverbRequest + kRevLeft, kFullDepth);
  hw_sh(ctx, kReverbRequest + kRevRight, kFullDepth);
  hw_sw(ctx, kReverbRequest + kRevMode, 0);
  for (uint32_t half : {kKeyOnLo, kKeyOnHi, kKeyOffLo, kKeyOffHi, kReverbLo, kReverbHi, kNoiseLo, kNoiseHi})
    hw_sh(ctx, half, 0);
  hw_sb(ctx, kReleaseSuspend, 0);
  hw_sh(ctx, kCtxMono, 0);
  hw_sw(ctx, kCtxWord24, 0);
  hw_sh(ctx, kCtxProgramSlots, kProgramSlotsDefault);
  hw_cycles(ctx, 22);  // est: the constants' halves, sixteen stores, the call
  HW_CALL(4, kVoiceTick);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_reset)
