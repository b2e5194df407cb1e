// The library's voice tick: the one place the voice bookkeeping reaches the
// SPU. It samples the envelope levels into a 16-tick silence history, frees
// voices silent long enough, drops key-ons that meet a key-off, calls the
// notification hooks, sends each voice's flagged pending values, the key-off
// and key-on masks, and the library voices' reverb and noise bits, then
// clears the one-shot masks.
//
// Timing basis: the routine's steps and length (305 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_tick)

namespace {
using namespace voice_tables;
constexpr hw::Frame kFrame{
    120, {{s0, 80}, {s1, 84}, {s2, 88}, {s3, 92}, {s4, 96}, {s5, 100}, {s6, 104}, {s7, 108}, {ra, 112}}};
constexpr uint32_t kHistorySlots = 16, kReleaseSlots = 15;
constexpr uint32_t kReplaceAll = 8;

uint32_t pair(CPUState* ctx, uint32_t lo, uint32_t hi) {
  const uint32_t l = hw_lhu(ctx, lo, hw::regs::v0), h = hw_lhu(ctx, hi, hw::regs::v1);
  hw_cycles(ctx, 2);  // est: the shift and the or
  return (h << 16) | l;
}
}  // namespace

HW_GAME(80087A60, 0x80087A60u + 1220, HW_NO_RESULT,  // the entry + its 1220 bytes
        hw_call(kVoiceEnvelopeLevel).returns_to(0x80087AE8u).with_args(2),
        hw_call(kNoiseVoicesSet).returns_to(0x80087BECu).with_args(2), hw_call_reg().returns_to(0x80087C7Cu),
        hw_call_reg().returns_to(0x80087CA8u), hw_call(kSetVoiceAttributes).returns_to(0x80087DDCu).with_args(1),
        hw_call(kSpuKeyVoices).returns_to(0x80087E28u).with_args(2),
        hw_call(kSpuKeyVoices).returns_to(0x80087E48u).with_args(2),
        hw_call(kReverbVoicesGet).returns_to(0x80087E84u).with_args(0),
        hw_call(kReverbVoicesSet).returns_to(0x80087E98u).with_args(2),
        hw_call(kNoiseVoicesGet).returns_to(0x80087EB8u).with_args(0),
        hw_call(kNoiseVoicesSet).returns_to(0x80087EC8u).with_args(2))
HW_BODY(func_80087A60) {
  HW_BEGIN(func_80087A60);
  hw_frame_open(ctx, kFrame);
  r[v0] = (hw_lw(ctx, kSilenceHistoryIndex, v0) + 1) & (kHistorySlots - 1);
  hw_sw(ctx, kSilenceHistoryIndex, r[v0]);
  hw_sw(ctx, kSilenceHistory + 4 * r[v0], 0);
  r[s0] = 0;
  hw_cycles(ctx, 7);  // est: the increment, the mask, the slot's address, two stores, the counter
  // Envelope levels: a voice reading 0 is marked silent in this tick's slot.
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(hw_lb(ctx, kCtxVoiceCount, v0))) {
    r[a0] = r[s0];
    r[a1] = state(r[s0]) + kEnvelopeCopy;
    hw_cycles(ctx, 6);  // est: the compare and its branch, the record's address, the call
    HW_CALL(0, kVoiceEnvelopeLevel);
    r[v0] = hw_lhu(ctx, state(r[s0]) + kEnvelopeCopy, v0);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] == 0) {
      r[v1] = kSilenceHistory + 4 * hw_lw(ctx, kSilenceHistoryIndex, v1);
      r[v0] = hw_lw(ctx, r[v1], v0);
      hw_sw(ctx, r[v1], r[v0] | (1u << (r[s0] & 31)));
      hw_cycles(ctx, 5);  // est: the slot's address, the shift, the or, the store
    }
    r[s0] += 1;
    hw_cycles(ctx, 1);  // est: the counter
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lb(ctx, kReleaseSuspend, v0);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] == 0) {
    // Silent in every slot but the last: the state is cleared, the noise voice's bit too.
    r[s1] = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < kReleaseSlots; i++) r[s1] &= hw_lw(ctx, kSilenceHistory + 4 * i, v0);
    r[s0] = 0;
    hw_cycles(ctx, 2 + 2 * kReleaseSlots);  // est: the start value, the and per slot and the loop
    while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(hw_lb(ctx, kCtxVoiceCount, v0))) {
      hw_cycles(ctx, 5);  // est: the compare and its branch, the shift, the test and its branch
      if ((r[s1] >> (r[s0] & 31)) & 1u) {
        r[v0] = hw_lb(ctx, state(r[s0]) + kState, v0);
        hw_cycles(ctx, 3);  // est: the record's address, the compare and its branch
        if (r[v0] == kNoiseVoice) {
          r[a0] = 0;
          r[a1] = 1u << (r[s0] & 31);
          hw_cycles(ctx, 3);  // est: the arguments and the call
          HW_CALL(1, kNoiseVoicesSet);
        }
        hw_sb(ctx, state(r[s0]) + kState, kFree);
        hw_cycles(ctx, 2);  // est: the record's address and the store
      }
      r[s0] += 1;
      hw_cycles(ctx, 1);  // est: the counter
      HW_LOOP_SAFE_POINT();
    }
  }
  // A voice with a key-on and a key-off both pending is only keyed off.
  r[v0] = hw_lhu(ctx, kKeyOffLo, v0);
  r[v1] = hw_lhu(ctx, kKeyOnLo, v1);
  hw_sh(ctx, kKeyOnLo, r[v1] & ~r[v0]);
  r[v0] = hw_lhu(ctx, kKeyOffHi, v0);
  r[v1] = hw_lhu(ctx, kKeyOnHi, v1);
  hw_sh(ctx, kKeyOnHi, r[v1] & ~r[v0]);
  r[s0] = 0;
  hw_cycles(ctx, 7);  // est: two complements, two ands, two stores, the counter
  while (r[s0] < kVoices) {
    r[v0] = hw_lh(ctx, state(r[s0]) + kNotify1, v0);
    hw_cycles(ctx, 3);  // est: the record's address, the test and its branch
    if (r[v0] != 0) {
      r[v0] = hw_lw(ctx, kVoiceNotifyHook1, v0);
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL_REG(2, r[v0]);
    }
    r[v0] = hw_lh(ctx, state(r[s0]) + kNotify2, v0);
    hw_cycles(ctx, 3);  // est: the record's address, the test and its branch
    if (r[v0] != 0) {
      r[v0] = hw_lw(ctx, kVoiceNotifyHook2, v0);
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL_REG(3, r[v0]);
    }
    r[s0] += 1;
    hw_cycles(ctx, 2);  // est: the counter and the compare
    HW_LOOP_SAFE_POINT();
  }
  r[s0] = 0;
  hw_cycles(ctx, 1);  // est: the counter
  while (r[s0] < kVoices) {
    r[s1] = hw_lbu(ctx, kVoiceUpdateFlags + r[s0], s1);
    r[s2] = pending(r[s0]);
    r[s3] = 0;
    hw_sw(ctx, r[sp] + 16 + kReqVoices, 1u << (r[s0] & 31));
    hw_sw(ctx, r[sp] + 16 + kReqMask, 0);
    hw_cycles(ctx, 7);  // est: the addresses, the shift, two stores, the bit test and its branch
    if (r[s1] & kSendVolume) {
      r[s3] = kAttrLeft | kAttrRight;
      hw_sw(ctx, r[sp] + 16 + kReqMask, r[s3]);
      hw_sh(ctx, r[sp] + 16 + kReqLeft, hw_lhu(ctx, r[s2] + kPendLeft, v0));
      hw_sh(ctx, r[sp] + 16 + kReqRight, hw_lhu(ctx, r[s2] + kPendRight, v0));
      hw_cycles(ctx, 4);  // est: the constant, three stores
    }
    hw_cycles(ctx, 2);  // est: the bit test and its branch
    if (r[s1] & kSendPitch) {
      r[s3] |= kAttrPitch;
      hw_sw(ctx, r[sp] + 16 + kReqMask, r[s3]);
      hw_sh(ctx, r[sp] + 16 + kReqPitch, hw_lhu(ctx, r[s2] + kPendPitch, v0));
      hw_cycles(ctx, 3);  // est: the or, two stores
    }
    hw_cycles(ctx, 2);  // est: the bit test and its branch
    if (r[s1] & kSendStart) {
      r[s3] |= kAttrStart;
      hw_sw(ctx, r[sp] + 16 + kReqMask, r[s3]);
      hw_sw(ctx, r[sp] + 16 + kReqStart, hw_lhu(ctx, r[s2] + kPendStart, v0) << 3);
      hw_cycles(ctx, 4);  // est: the or, the shift, two stores
    }
    hw_cycles(ctx, 2);  // est: the bit test and its branch
    if (r[s1] & kSendEnvelope) {
      r[s3] |= kAttrEnv1 | kAttrEnv2;
      hw_sw(ctx, r[sp] + 16 + kReqMask, r[s3]);
      hw_sh(ctx, r[sp] + 16 + kReqEnv1, hw_lhu(ctx, r[s2] + kPendEnv1, v0));
      hw_sh(ctx, r[sp] + 16 + kReqEnv2, hw_lhu(ctx, r[s2] + kPendEnv2, v0));
      hw_cycles(ctx, 5);  // est: the constant's halves, the or, three stores
    }
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[s3] != 0) {
      r[a0] = r[sp] + 16;
      hw_cycles(ctx, 2);  // est: the argument and the call
      HW_CALL(4, kSetVoiceAttributes);
    }
    hw_sb(ctx, kVoiceUpdateFlags + r[s0], 0);
    r[s0] += 1;
    hw_cycles(ctx, 4);  // est: the address, the store, the counter and the compare
    HW_LOOP_SAFE_POINT();
  }
  r[a0] = 0;
  r[a1] = ((hw_lhu(ctx, kKeyOffHi, v0) & 0xFFu) << 16) | hw_lhu(ctx, kKeyOffLo, v1);
  hw_cycles(ctx, 5);  // est: the mask, the shift, the or, the argument, the call
  HW_CALL(5, kSpuKeyVoices);
  r[a0] = 1;
  r[a1] = ((hw_lhu(ctx, kKeyOnHi, v0) & 0xFFu) << 16) | hw_lhu(ctx, kKeyOnLo, v1);
  hw_cycles(ctx, 5);  // est: the mask, the shift, the or, the argument, the call
  HW_CALL(6, kSpuKeyVoices);
  // The library's voices get exactly the requested bits; the others keep theirs.
  r[s2] = 0x00FFFFFFu >> ((kVoices - hw_lb(ctx, kCtxVoiceCount, v0)) & 31);
  r[s3] = pair(ctx, kReverbLo, kReverbHi) & r[s2];
  hw_cycles(ctx, 6);  // est: the subtraction, the constant's halves, the shift, the and, the call
  HW_CALL(7, kReverbVoicesGet);
  r[a0] = kReplaceAll;
  r[a1] = r[s3] | (r[v0] & ~r[s2]);
  hw_cycles(ctx, 5);  // est: the complement, the and, the or, the argument, the call
  HW_CALL(8, kReverbVoicesSet);
  r[s3] = pair(ctx, kNoiseLo, kNoiseHi) & r[s2];
  hw_cycles(ctx, 2);  // est: the and and the call
  HW_CALL(9, kNoiseVoicesGet);
  r[a0] = kReplaceAll;
  r[a1] = r[s3] | (r[v0] & ~r[s2]);
  hw_cycles(ctx, 5);  // est: the complement, the and, the or, the argument, the call
  HW_CALL(10, kNoiseVoicesSet);
  for (uint32_t half : {kKeyOffLo, kKeyOffHi, kKeyOnLo, kKeyOnHi, kNoiseLo, kNoiseHi}) hw_sh(ctx, half, 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 7);  // est: six stores, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_tick)
