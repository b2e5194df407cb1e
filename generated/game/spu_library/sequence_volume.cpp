// A sequence's left and right volume: the query, and the update that stores
// them and recomputes the volume of every voice the sequence is sounding (the
// note, channel, bank, program and tone volumes, the sequence's factors,
// three pans, mono, the square law) as pending values for the voice tick;
// and the mono switch.
//
// Timing basis: the routines' steps and lengths (25, 347, 4 and 3 words),
// estimated per stretch; loads, multiplications and divisions timed by their
// helpers.
#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_sequence_volume)

namespace {
using namespace voice_tables;
constexpr uint32_t kSeqBank = 38;  // the sequence's bank number, signed byte
constexpr uint32_t kLevelMax = 127;
constexpr hw::Frame kUpdateFrame{
    64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {s7, 52}, {fp, 56}, {ra, 60}}};

// The sequence record of an owner id: slot in the low byte, index in the high one.
uint32_t owner_record(CPUState* ctx, uint32_t owner) {
  const uint32_t base = hw_lw(ctx, kSeqSlotTable + 4 * (owner & 0xFFu), hw::regs::v0);
  hw_cycles(ctx, 6);  // est: the slot's mask and shift, the index's shift and mask, the multiply by 176
  return base + seq_record::kSize * ((owner >> 8) & 0xFFu);
}

uint32_t mul(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_mult(ctx, a, b);
  return hw_mflo(ctx);
}
uint32_t divu(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_divu(ctx, a, b);
  return hw_mflo(ctx);
}
uint32_t divs(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_div(ctx, a, b);
  return hw_mflo(ctx);
}
}  // namespace

// Query: the owner id kept in the context, the two volumes copied out.
HW_GAME(8008979C, kReleaseOwnerVoices, HW_LEAF)
HW_BODY(func_8008979C) {
  HW_BEGIN(func_8008979C);
  hw_sh(ctx, kCtxOwner, r[a0]);
  r[v1] = owner_record(ctx, r[a0]);
  hw_sh(ctx, r[a1], hw_lhu(ctx, r[v1] + seq_record::kVolumeLeft, v0));
  hw_sh(ctx, r[a2], hw_lhu(ctx, r[v1] + seq_record::kVolumeRight, v0));
  r[v0] = hw_lh(ctx, kCtxOwner, v0);
  hw_cycles(ctx, 5);  // est: the address half, three stores, the return
  HW_RETURN();
  HW_END();
}

// Update: the volumes stored (127 at most), then every unreserved library
// voice of this owner and the sequence's bank recomputed. The selection's
// result is not looked at: a refused one leaves the last selection's tables.
HW_GAME(80089230, kSeqGetVolume, HW_NO_FLAGS, hw_call(kSelectBankProgram).returns_to(0x8008937Cu).with_args(2))
HW_BODY(func_80089230) {
  HW_BEGIN(func_80089230);
  hw_frame_open(ctx, kUpdateFrame);
  r[s1] = hw_sext16(r[a0]);
  r[s2] = owner_record(ctx, r[a0]);
  hw_sh(ctx, r[s2] + seq_record::kVolumeLeft, r[a1]);
  hw_sh(ctx, r[s2] + seq_record::kVolumeRight, r[a2]);
  if (hw_lhu(ctx, r[s2] + seq_record::kVolumeLeft, v0) >= kLevelMax) hw_sh(ctx, r[s2] + seq_record::kVolumeLeft, kLevelMax);
  if (hw_lhu(ctx, r[s2] + seq_record::kVolumeRight, v0) >= kLevelMax) {
    hw_sh(ctx, r[s2] + seq_record::kVolumeRight, kLevelMax);
  }
  r[s0] = 0;
  hw_cycles(ctx, 10);  // est: the extension pair, two stores, the compares and their branches, the counter
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(hw_lb(ctx, kCtxVoiceCount, v0))) {
    r[s3] = state(r[s0]);
    r[v0] = hw_lw(ctx, kReservedVoices, v0);
    hw_cycles(ctx, 6);  // est: the compare and its branch, the record's address, the shift, the test and its branch
    if (((r[v0] >> (r[s0] & 31)) & 1u) == 0 && hw_lh(ctx, r[s3] + kOwner, v0) == r[s1] &&
        hw_lh(ctx, r[s3] + kBank, v0) == hw_lb(ctx, r[s2] + kSeqBank, v1)) {
      r[a0] = hw_lh(ctx, r[s3] + kBank, a0);
      r[a1] = hw_lh(ctx, r[s3] + kToneBlock, a1);
      hw_cycles(ctx, 6);  // est: the two compares and their branches, the call
      HW_CALL(0, kSelectBankProgram);
      {
        const uint32_t channel = hw_lh(ctx, r[s3] + kField12, v0);
        uint32_t a = divs(ctx, mul(ctx, hw_lh(ctx, r[s3] + kField8, v0),
                                   hw_lh(ctx, r[s2] + seq_record::kChannelLevels + 2 * channel, v1)),
                          kLevelMax);
        const uint32_t bank = hw_lbu(ctx, hw_lw(ctx, kCtxBankHeader, v0) + 24, v0);
        a = divs(ctx, mul(ctx, bank, a * 16383u), 16129u);
        const uint32_t program = hw_lw(ctx, kCtxPrograms, v0) + kProgramSize * hw_lh(ctx, r[s3] + kProgram, v1);
        const uint32_t tone = hw_lw(ctx, kCtxTones, v0) +
                              kToneSize * (16 * hw_lh(ctx, r[s3] + kToneBlock, v1) + hw_lh(ctx, r[s3] + kTone, v1));
        const uint32_t c = divu(
            ctx, mul(ctx, mul(ctx, a, hw_lbu(ctx, program + 1, v0)), hw_lbu(ctx, tone + 2, v0)), 16129u);
        uint32_t left = divu(ctx, mul(ctx, c, hw_lhu(ctx, r[s2] + seq_record::kVolumeLeft, v0)), kLevelMax);
        uint32_t right = divu(ctx, mul(ctx, c, hw_lhu(ctx, r[s2] + seq_record::kVolumeRight, v0)), kLevelMax);
        hw_cycles(ctx, 24);  // est: the addresses, the multiply by 16383, the shifts and sums of the records
        // The tone pan multiplies the full values, the program and note pans their low 16 bits.
        const uint32_t pans[3] = {hw_lbu(ctx, tone + 3, v0), hw_lbu(ctx, program + 4, v0),
                                  hw_lbu(ctx, r[s3] + kPan, v0)};
        for (int i = 0; i < 3; i++) {
          const uint32_t p = pans[i], mask = i == 0 ? 0xFFFFFFFFu : 0xFFFFu;
          if (p < 64) {
            right = divu(ctx, mul(ctx, right & mask, p), 63u);
          } else {
            left = divu(ctx, mul(ctx, left & mask, kLevelMax - p), 63u);
          }
          hw_cycles(ctx, 4);  // est: the compare, its branch, the mask, the constant
        }
        hw_cycles(ctx, 3);  // est: the mono switch's compare and branch
        if (hw_lh(ctx, kCtxMono, v0) == 1) {
          left = right = (right & 0xFFFFu) > (left & 0xFFFFu) ? right : left;
          hw_cycles(ctx, 4);  // est: two masks, the compare and its branch
        }
        const uint32_t pend = pending(r[s0]);
        hw_sh(ctx, pend + kPendLeft, divs(ctx, mul(ctx, left & 0xFFFFu, left & 0xFFFFu), 16383u));
        hw_sh(ctx, pend + kPendRight, divs(ctx, mul(ctx, right & 0xFFFFu, right & 0xFFFFu), 16383u));
        const uint32_t flags = kVoiceUpdateFlags + r[s0];
        hw_sb(ctx, flags, hw_lbu(ctx, flags, v0) | 3u);
        hw_cycles(ctx, 10);  // est: the masks, the addresses, two stores, the or and its store
      }
    }
    r[s0] += 1;
    hw_cycles(ctx, 1);  // est: the counter
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = r[s1];
  hw_frame_close(ctx, kUpdateFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80089970, kSpuSetStereoOutput, HW_LEAF)
HW_BODY(func_80089970) {
  HW_BEGIN(func_80089970);
  hw_sh(ctx, kCtxMono, 1);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: the address half, the store, the return, the result
  HW_RETURN();
  HW_END();
}

HW_GAME(80089980, kSpuCloseBank, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80089980) {
  HW_BEGIN(func_80089980);
  hw_sh(ctx, kCtxMono, 0);
  hw_cycles(ctx, 3);  // est: the address half, the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_sequence_volume)
