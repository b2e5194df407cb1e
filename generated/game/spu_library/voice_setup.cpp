// A voice's pending volume from two 0..127 levels, the current voice's
// waveform set-up (start address, envelope words with the release-rate
// offset, a fresh silence history), and the release-rate offset's reset.
// None of them writes the SPU: the voice tick sends what they record.
//
// Timing basis: the routines' steps and lengths (33, 114 and 3 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_setup)

namespace {
using namespace voice_tables;
constexpr uint32_t kSilenceSlots = 16, kSoundingLevel = 0x7FFF, kReleaseRateMask = 31, kReleaseRateMax = 31;
}  // namespace

// 0, or -1 with nothing written for a voice of 24 or more.
HW_GAME(800877F0, 0x800877F0u + 132, HW_LEAF)  // the entry + its 132 bytes
HW_BODY(func_800877F0) {
  HW_BEGIN(func_800877F0);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // est: the result, the mask, the compare and its branch
  if ((r[a0] & 0xFFFFu) < kVoices) {
    r[v1] = pending(hw_sext16(r[a0]));
    hw_sh(ctx, r[v1] + kPendRight, hw_sext16(r[a2]) * 129u);
    hw_sh(ctx, r[v1] + kPendLeft, hw_sext16(r[a1]) * 129u);
    r[a0] = kVoiceUpdateFlags + hw_sext16(r[a0]);
    r[v0] = hw_lbu(ctx, r[a0], v0);
    hw_sb(ctx, r[a0], r[v0] | kSendVolume | 2u);
    r[v0] = 0;
    hw_cycles(ctx, 16);  // est: the record's address, two extension pairs, two multiplies by shift and add, three stores, the or, the result
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The voice at the context's voice number: sounding in the history, the
// start address of waveform h from program record (h - 1) / 2 (+12 odd, +14
// even), the tone's envelope words with the release rate raised by the offset
// and held at 31.
HW_GAME(80087880, 0x80087880u + 456, HW_LEAF | HW_NO_RESULT)  // the entry + its 456 bytes
HW_BODY(func_80087880) {
  HW_BEGIN(func_80087880);
  r[a0] = hw_lh(ctx, kCtxVoice, a0);
  hw_sh(ctx, state(r[a0]) + kEnvelopeCopy, kSoundingLevel);
  r[v1] = 0;
  hw_cycles(ctx, 5);  // est: the record's address, the constant, the store, the counter
  do {
    r[a0] = hw_lh(ctx, kCtxVoice, a0);
    r[a1] = kSilenceHistory + 4 * r[v1];
    r[v0] = hw_lw(ctx, r[a1], v0);
    hw_sw(ctx, r[a1], r[v0] & ~(1u << (r[a0] & 31)));
    r[v1] += 1;
    hw_cycles(ctx, 8);  // est: the slot's address, the shift, the complement, the and, the store, the count, the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] < kSilenceSlots);
  r[a0] = hw_lh(ctx, kCtxVoice, a0);
  r[a1] = pending(r[a0]);
  r[v0] = hw_lhu(ctx, kCtxWaveform, v0);
  r[v1] = static_cast<uint32_t>((static_cast<int32_t>(r[v0]) - 1) / 2);
  r[a2] = hw_lw(ctx, kCtxPrograms, a2) + r[v1] * kProgramSize + ((r[v0] & 1u) ? 12u : 14u);
  hw_sh(ctx, r[a1] + kPendStart, hw_lhu(ctx, r[a2], v0));
  r[a2] = kVoiceUpdateFlags + r[a0];
  hw_sb(ctx, r[a2], hw_lbu(ctx, r[a2], v0) | kSendStart);
  hw_cycles(ctx, 16);  // est: the addresses, the halving with its rounding, the parity test, two stores, the or
  r[v0] = hw_lb(ctx, kCtxTone, v0) + (hw_lb(ctx, kCtxToneBlock, v1) << 4);
  r[a3] = hw_lw(ctx, kCtxTones, a3) + r[v0] * kToneSize;
  hw_sh(ctx, r[a1] + kPendEnv1, hw_lhu(ctx, r[a3] + 16, v0));
  r[v1] = hw_lhu(ctx, r[a3] + 18, v1);
  r[v0] = hw_lhu(ctx, kReleaseRateOffset, v0) + (r[v1] & kReleaseRateMask);
  hw_cycles(ctx, 9);  // est: the shift, two sums, the record's address, the store, the mask, the compare and its branch
  if (static_cast<int32_t>(hw_sext16(r[v0])) >= 32) r[v0] = kReleaseRateMax;
  hw_sh(ctx, r[a1] + kPendEnv2, (r[v1] & 0xFFE0u) | r[v0]);
  hw_sb(ctx, r[a2], hw_lbu(ctx, r[a2], v0) | kSendEnvelope | 0x20u);
  hw_cycles(ctx, 7);  // est: the mask, the or, the store, the flag's or and store, the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80087A50, 0x80087A50u + 12, HW_LEAF | HW_NO_RESULT)  // the entry + its 12 bytes
HW_BODY(func_80087A50) {
  HW_BEGIN(func_80087A50);
  hw_sh(ctx, kReleaseRateOffset, 0);
  hw_cycles(ctx, 3);  // est: the address half, the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_setup)
