// The direct note-on: one note on a voice the caller picks, outside the
// sequencer, under the library's busy flag. The bank and program are
// selected, the note-on context filled from the arguments and the program's
// and tone's records, the voice's record filled with the direct owner id 33,
// the waveform set up, the pitch computed and the key-on filed for the next
// voice tick. The result is the voice, or -1 when refused.
//
// Timing basis: the routine's steps and length (219 words), estimated per
// stretch; loads and divisions timed by their helpers.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_direct_note_on)

namespace {
using namespace voice_tables;
constexpr hw::Frame kFrame{
    64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {s7, 52}, {fp, 56}, {ra, 60}}};
constexpr uint32_t kNoteArg = 80, kFineArg = 84, kLeftArg = 88, kRightArg = 92;  // the caller's stack words
constexpr uint32_t kNoiseWaveform = 255, kCentrePan = 64;
}  // namespace

HW_GAME(80087210, kSpuKeyOffVoice, HW_NO_FLAGS, hw_call(kSelectBankProgram).returns_to(0x800872A4u).with_args(2),
        hw_call(kVoiceWaveformSetUp).returns_to(0x80087508u).with_args(0),
        hw_call(kNoisePitchKeyOn).returns_to(0x80087520u).with_args(1),
        hw_call(kNotePitch).returns_to(0x80087530u).with_args(2),
        hw_call(kPitchedKeyOn).returns_to(0x8008753Cu).with_args(2))
HW_BODY(func_80087210) {
  HW_BEGIN(func_80087210);
  hw_frame_open(ctx, kFrame);
  r[v1] = hw_lw(ctx, kSoundBusy, v1);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // est: the address half, the result, the compare and its branch
  if (r[v1] == 1) goto out;
  hw_sw(ctx, kSoundBusy, 1);
  r[s0] = r[a0] & 0xFFFFu;
  hw_sh(ctx, r[sp] + 16, r[a1]);
  hw_cycles(ctx, 5);  // est: the constant, two stores, the mask, the compare
  if (r[s0] >= kVoices) goto refuse;
  r[s1] = hw_sext16(r[a1]);
  r[s2] = hw_sext16(r[a2]);
  r[s3] = r[a3];
  r[a0] = r[s1];
  r[a1] = r[s2];
  hw_cycles(ctx, 8);  // est: two extension pairs, the copies, the call and its delay slot
  HW_CALL(0, kSelectBankProgram);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) goto refuse;
  hw_sh(ctx, kCtxOwner, kDirectOwner);
  r[v0] = hw_lw(ctx, r[sp] + kNoteArg, v0);
  hw_sb(ctx, kCtxNote, r[v0]);
  r[v0] = hw_lw(ctx, r[sp] + kFineArg, v0);
  hw_sb(ctx, kCtxFine, r[v0]);
  hw_sb(ctx, kCtxTone, r[s3]);
  r[s4] = hw_lw(ctx, r[sp] + kLeftArg, s4);
  r[s5] = hw_lw(ctx, r[sp] + kRightArg, s5);
  r[a0] = hw_sext16(r[s4]);
  r[a1] = hw_sext16(r[s5]);
  hw_cycles(ctx, 12);  // est: the owner constant, four stores, two extension pairs, the compare and its branch
  // Volume: the louder side; pan: the other side's share of it, 64 = centre.
  if (r[a0] == r[a1]) {
    hw_sb(ctx, kCtxNoteVolume, r[s4]);
    hw_sb(ctx, kCtxNotePan, kCentrePan);
    hw_cycles(ctx, 3);  // est: the constant and two stores
  } else if (static_cast<int32_t>(r[a1]) < static_cast<int32_t>(r[a0])) {
    hw_sb(ctx, kCtxNoteVolume, r[s4]);
    hw_div(ctx, r[a1] << 6, r[a0]);
    r[v0] = hw_mflo(ctx);
    hw_sb(ctx, kCtxNotePan, r[v0]);
    hw_cycles(ctx, 5);  // est: the compare, the shift, the division's plain trap steps, two stores
  } else {
    hw_sb(ctx, kCtxNoteVolume, r[s5]);
    hw_div(ctx, r[a0] << 6, r[a1]);
    r[v0] = 127u - hw_mflo(ctx);
    hw_sb(ctx, kCtxNotePan, r[v0]);
    hw_cycles(ctx, 6);  // est: the compare, the shift, the division's plain trap steps, the subtraction, two stores
  }
  r[v1] = hw_lw(ctx, kCtxPrograms, v1);
  r[v1] += r[s2] * kProgramSize;
  hw_sb(ctx, kCtxProgramVolume, hw_lbu(ctx, r[v1] + 1, v0));
  hw_sb(ctx, kCtxProgramPan, hw_lbu(ctx, r[v1] + 4, v0));
  hw_sb(ctx, kCtxProgramByte0, hw_lbu(ctx, r[v1] + 0, v0));
  r[v0] = hw_lb(ctx, kCtxToneBlock, v0);
  r[v0] = hw_sext16(hw_sext8(r[s3]) + (r[v0] << 4));
  r[s6] = hw_lw(ctx, kCtxTones, s6) + r[v0] * kToneSize;
  hw_sb(ctx, kCtxToneByte0, hw_lbu(ctx, r[s6] + 0, v0));
  r[s7] = hw_lhu(ctx, r[s6] + 22, s7);
  hw_sh(ctx, kCtxWaveform, r[s7]);
  hw_sb(ctx, kCtxToneVolume, hw_lbu(ctx, r[s6] + 2, v0));
  hw_sb(ctx, kCtxTonePan, hw_lbu(ctx, r[s6] + 3, v0));
  hw_sb(ctx, kCtxCentre, hw_lbu(ctx, r[s6] + 4, v0));
  hw_sb(ctx, kCtxFineShift, hw_lbu(ctx, r[s6] + 5, v0));
  hw_sb(ctx, kCtxToneFlags, hw_lbu(ctx, r[s6] + 1, v0));
  hw_cycles(ctx, 24);  // est: the record addresses (shifts, extensions, sums), ten stores, the waveform test
  if (r[s7] == 0) goto refuse;
  hw_sh(ctx, kCtxVoice, r[s0]);
  r[fp] = state(0) + hw_sext16(r[s0]) * kStateSize;
  hw_sh(ctx, r[fp] + kOwner, kDirectOwner);
  hw_sh(ctx, r[fp] + kBank, r[s1]);
  hw_sh(ctx, r[fp] + kProgram, r[s2]);
  hw_sh(ctx, r[fp] + kToneBlock, hw_lb(ctx, kCtxToneBlock, v0));
  hw_sh(ctx, r[fp] + kWaveform, r[s7]);
  r[v0] = hw_lw(ctx, r[sp] + kNoteArg, v0);
  hw_sh(ctx, r[fp] + kNote, r[v0]);
  hw_sb(ctx, r[fp] + kState, kNoteOwned);
  hw_sh(ctx, r[fp] + kField2, 0);
  hw_sh(ctx, r[fp] + kTone, hw_sext8(r[s3]));
  hw_sh(ctx, r[fp] + kVolume, hw_lb(ctx, kCtxNoteVolume, v0));
  hw_sb(ctx, r[fp] + kPan, hw_lbu(ctx, kCtxNotePan, v0));
  hw_cycles(ctx, 22);  // est: the record's address, the constants, eleven stores, the call and its delay slot
  HW_CALL(1, kVoiceWaveformSetUp);
  r[v0] = hw_lh(ctx, kCtxWaveform, v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its branch
  if (r[v0] == kNoiseWaveform) {
    r[a0] = r[s0] & 0xFFu;
    hw_cycles(ctx, 2);  // est: the mask and the call
    HW_CALL(2, kNoisePitchKeyOn);
  } else {
    r[a0] = hw_lhu(ctx, r[sp] + kNoteArg, a0);
    r[a1] = hw_lhu(ctx, r[sp] + kFineArg, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(3, kNotePitch);
    r[a0] = 1;
    r[a1] = r[v0] & 0xFFFFu;
    hw_cycles(ctx, 3);  // est: the arguments and the call
    HW_CALL(4, kPitchedKeyOn);
  }
  hw_sw(ctx, kSoundBusy, 0);
  r[v0] = hw_sext16(r[s0]);
  hw_cycles(ctx, 3);  // est: the store and the extension pair
  goto out;
refuse:
  hw_sw(ctx, kSoundBusy, 0);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the store and the result
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_direct_note_on)
