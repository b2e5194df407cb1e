// A voice's key-on (pitched, or as the noise voice) and key-off in the
// library's bookkeeping: the note volume through the bank, note, program and
// tone volumes, the sequence's factors, three pan stages, the mono switch and
// the square law; pending values and flags; and the key, reverb and noise
// masks the voice tick sends. None of them writes the SPU's key registers.
//
// Timing basis: the routines' steps and lengths (306, 346 and 48 words),
// estimated per stretch; loads and multiplications timed by their helpers.
#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_keys)

namespace {
using namespace voice_tables;
constexpr uint32_t kReverbToneFlag = 0x4, kNoiseKeyedPitch = 10, kNoiseClockMask = 0x3F;
constexpr hw::Frame kNoiseFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

uint32_t mul(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_mult(ctx, a, b);
  return hw_mflo(ctx);
}
uint32_t divu(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_divu(ctx, a, b);
  return hw_mflo(ctx);
}

// The note's left and right volume (into a0, a1). The noise key-on reads the
// pans as signed bytes and compares them with 64 unsigned, the pitched one as
// unsigned bytes.
void note_volume(CPUState* ctx, bool signed_pans) {
  uint32_t* r = ctx->gpr;
  using namespace hw::regs;
  const uint32_t header = hw_lw(ctx, kCtxBankHeader, v0);
  const uint32_t bank = hw_lbu(ctx, header + 24, v0) * 16383u;
  hw_div(ctx, mul(ctx, hw_lb(ctx, kCtxNoteVolume, v1), bank), 16129u);
  uint32_t volume = hw_mflo(ctx);
  volume = divu(ctx, mul(ctx, mul(ctx, volume, hw_lb(ctx, kCtxProgramVolume, v1)), hw_lb(ctx, kCtxToneVolume, v1)),
                16129u);
  uint32_t left = volume, right = volume;
  const uint32_t owner = hw_lh(ctx, kCtxOwner, v0);
  hw_cycles(ctx, 8);  // est: the multiplies by shift and subtract, the division steps, the owner's compare and branch
  if (owner != kDirectOwner) {
    const uint32_t rec = hw_lw(ctx, kSeqSlotTable + 4 * (owner & 0xFFu), v0) + seq_record::kSize * ((owner >> 8) & 0xFFu);
    left = divu(ctx, mul(ctx, volume, hw_lhu(ctx, rec + seq_record::kVolumeLeft, v1)), 127u);
    right = divu(ctx, mul(ctx, volume, hw_lhu(ctx, rec + seq_record::kVolumeRight, v1)), 127u);
    hw_cycles(ctx, 10);  // est: the slot's and index's shifts and masks, the record's address, two divisions' steps
  }
  for (uint32_t pan_addr : {kCtxTonePan, kCtxProgramPan, kCtxNotePan}) {
    const uint32_t p = signed_pans ? hw_lb(ctx, pan_addr, v0) : hw_lbu(ctx, pan_addr, v0);
    hw_cycles(ctx, 3);  // est: the compare, its branch, the constant
    if (p < 64) {
      right = divu(ctx, mul(ctx, right, p), 63u);
    } else {
      left = divu(ctx, mul(ctx, left, 127u - p), 63u);
    }
  }
  hw_cycles(ctx, 3);  // est: the mono switch's compare and branch
  if (hw_lh(ctx, kCtxMono, v0) == 1) {
    left = right = left < right ? right : left;
    hw_cycles(ctx, 3);  // est: the compare, its branch, the copy
  }
  hw_cycles(ctx, 3);  // est: the owner's compare and branch
  if (hw_lh(ctx, kCtxOwner, v0) != kDirectOwner) {
    left = divu(ctx, mul(ctx, left, left), 16383u);
    right = divu(ctx, mul(ctx, right, right), 16383u);
  }
  r[a0] = left;
  r[a1] = right;
}
}  // namespace

// The pitched key-on of the context's voice, pitch in a1.
HW_GAME(80088A90, 0x80088A90u + 1224, HW_LEAF | HW_NO_RESULT)  // the entry + its 1224 bytes
HW_BODY(func_80088A90) {
  HW_BEGIN(func_80088A90);
  r[t0] = r[a1];
  note_volume(ctx, false);
  r[v1] = hw_lh(ctx, kCtxVoice, v1);
  r[t1] = pending(r[v1]);
  hw_sh(ctx, r[t1] + kPendPitch, r[t0]);
  hw_sh(ctx, r[t1] + kPendLeft, r[a0]);
  hw_sh(ctx, r[t1] + kPendRight, r[a1]);
  r[t1] = kVoiceUpdateFlags + r[v1];
  hw_sb(ctx, r[t1], hw_lbu(ctx, r[t1], v0) | 7u);
  hw_sh(ctx, state(r[v1]) + kKeyedPitch, r[t0]);
  r[t2] = bit_lo(r[v1]);
  r[t3] = bit_hi(r[v1]);
  hw_cycles(ctx, 14);  // est: the addresses, five stores, the or, the bit pair's compare and shifts
  if (hw_lbu(ctx, kCtxToneFlags, v0) & kReverbToneFlag) {
    or_half(ctx, kReverbLo, r[t2]);
    or_half(ctx, kReverbHi, r[t3]);
  } else {
    clear_half(ctx, kReverbLo, r[t2]);
    clear_half(ctx, kReverbHi, r[t3]);
  }
  clear_half(ctx, kNoiseLo, r[t2]);
  or_half(ctx, kKeyOnHi, r[t3]);
  clear_half(ctx, kNoiseHi, r[t3]);
  or_half(ctx, kKeyOnLo, r[t2]);
  clear_half(ctx, kKeyOffLo, hw_lhu(ctx, kKeyOnLo, v1));
  clear_half(ctx, kKeyOffHi, hw_lhu(ctx, kKeyOnHi, v1));
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The noise key-on of voice a0: the noise clock from the note's distance to
// the centre, and the voice the only member of the noise mask.
HW_GAME(80088460, kVoiceKeyOff, HW_NO_RESULT, hw_call(kNoiseClock).returns_to(0x800887B0u).with_args(1))
HW_BODY(func_80088460) {
  HW_BEGIN(func_80088460);
  hw_frame_open(ctx, kNoiseFrame);
  r[s0] = r[a0] & 0xFFu;
  note_volume(ctx, true);
  r[s1] = r[a0];
  r[s2] = r[a1];
  r[a0] = (hw_lb(ctx, kCtxNote, v0) - hw_lb(ctx, kCtxCentre, v1)) & kNoiseClockMask;
  hw_cycles(ctx, 5);  // est: the copies, the difference, the mask, the call
  HW_CALL(0, kNoiseClock);
  r[v1] = pending(r[s0]);
  hw_sh(ctx, r[v1] + kPendRight, r[s2]);
  hw_sh(ctx, r[v1] + kPendLeft, r[s1]);
  r[v1] = kVoiceUpdateFlags + r[s0];
  hw_sb(ctx, r[v1], hw_lbu(ctx, r[v1], v0) | 3u);
  hw_sh(ctx, state(r[s0]) + kKeyedPitch, kNoiseKeyedPitch);
  r[s3] = 0;
  hw_cycles(ctx, 10);  // est: the addresses, four stores, the or, the counter
  // Every other unreserved voice's noise state is dropped.
  while (static_cast<int32_t>(r[s3]) < static_cast<int32_t>(hw_lb(ctx, kCtxVoiceCount, v0))) {
    r[v0] = hw_lw(ctx, kReservedVoices, v0);
    hw_cycles(ctx, 5);  // est: the compare and its branch, the shift, the test and its branch
    if (((r[v0] >> (r[s3] & 31)) & 1u) == 0) {
      r[v1] = state(r[s3]) + kState;
      hw_sb(ctx, r[v1], hw_lbu(ctx, r[v1], v0) & 1u);
      hw_cycles(ctx, 3);  // est: the address, the and, the store
    }
    r[s3] += 1;
    hw_cycles(ctx, 1);  // est: the counter
    HW_LOOP_SAFE_POINT();
  }
  hw_sb(ctx, state(r[s0]) + kState, kNoiseVoice);
  r[a2] = bit_lo(r[s0]);
  r[a3] = bit_hi(r[s0]);
  hw_cycles(ctx, 6);  // est: the constant, the store, the bit pair's compare and shifts
  or_half(ctx, kKeyOnLo, r[a2]);
  or_half(ctx, kKeyOnHi, r[a3]);
  clear_half(ctx, kKeyOffLo, hw_lhu(ctx, kKeyOnLo, v1));
  clear_half(ctx, kKeyOffHi, hw_lhu(ctx, kKeyOnHi, v1));
  if (hw_lbu(ctx, kCtxToneFlags, v0) & kReverbToneFlag) {
    or_half(ctx, kReverbLo, r[a2]);
    or_half(ctx, kReverbHi, r[a3]);
  } else {
    clear_half(ctx, kReverbLo, r[a2]);
    clear_half(ctx, kReverbHi, r[a3]);
  }
  hw_sh(ctx, kNoiseLo, r[a2]);
  hw_sh(ctx, kNoiseHi, r[a3]);
  hw_frame_close(ctx, kNoiseFrame);
  hw_cycles(ctx, 5);  // est: the flag test, its branch, two stores, the return
  HW_RETURN();
  HW_END();
}

// The key-off of the context's voice: its state cleared, its key-off filed
// and its key-on withdrawn.
HW_GAME(800889D0, kPitchedKeyOn, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800889D0) {
  HW_BEGIN(func_800889D0);
  r[v1] = hw_lhu(ctx, kCtxVoice, v1);
  r[a0] = state(r[v1]);
  hw_sb(ctx, r[a0] + kState, kFree);
  hw_sh(ctx, r[a0] + kKeyedPitch, 0);
  hw_sh(ctx, r[a0] + kWaveform, 0);
  r[a1] = bit_lo(r[v1]);
  r[a2] = bit_hi(r[v1]);
  hw_cycles(ctx, 9);  // est: the record's address, three stores, the bit pair's compare and shifts
  or_half(ctx, kKeyOffLo, r[a1]);
  clear_half(ctx, kKeyOnLo, hw_lhu(ctx, kKeyOffLo, v0));
  or_half(ctx, kKeyOffHi, r[a2]);
  clear_half(ctx, kKeyOnHi, hw_lhu(ctx, kKeyOffHi, v0));
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_keys)
