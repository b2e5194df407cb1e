// The voice layer: the note-on (every tone of the channel's program whose
// key range holds the note keyed on a voice of its own, in tone order, until
// the voice supply runs dry), the channel's and a voice's left and right
// levels, the bank, program and tone lookups, the program setter, the tempo
// (from microseconds per beat, or from three bytes) and the end of a track.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_note_on_and_levels)

namespace {
using namespace sound_work;
// Bank data: the header's volume and pan, program entries from +32, tone
// entries from +2080 (16 slots a program).
constexpr uint32_t kHdVolume = 24, kHdPan = 25, kPrograms = 32, kProgramSize = 16, kTones = 2080, kToneSize = 32;
constexpr uint32_t kPgToneCount = 0, kPgVolume = 1, kPgPan = 4;
constexpr uint32_t kTnPriority = 0, kTnVolume = 2, kTnPan = 3, kTnLowNote = 6, kTnHighNote = 7;
constexpr uint32_t kCentre = 64, kFreshBend = 64;
constexpr uint32_t kTicksPerSecondScale = 16000000, kVblanksPerMinuteScale = 960;
// The named return addresses of the note-on's calls.
constexpr uint32_t kAfterLevels = 0x80075250u, kAfterHeader = 0x8007527Cu, kAfterProgram = 0x80075290u,
                   kAfterTone = 0x800752A4u, kAfterTake = 0x80075308u, kAfterKeyOn = 0x80075390u,
                   kAfterGive = 0x800753ACu;
// s0 the channel, s1 the note, s2 the velocity, s3 the bank slot, s4 the
// program, s5 the program entry, s6 the tone entry, s7 the tone index, fp the
// voice; the levels at sp+32 and +34, the key-on volumes at +40 and +42; the
// gate kept in the caller's home slot at sp+116.
constexpr hw::Frame kNoteFrame{104, {{s0, 64}, {s1, 68}, {s2, 72}, {s3, 76}, {s4, 80}, {s5, 84}, {s6, 88}, {s7, 92},
                                     {fp, 96}, {ra, 100}}};
constexpr uint32_t kLeft = 32, kRight = 34, kKeyLeft = 40, kKeyRight = 42, kGateHome = 116;
// s0 the voice, s1 and s2 the level addresses, s3 the header, s4 the program entry.
constexpr hw::Frame kToneFrame{48, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
constexpr hw::Frame kProgramFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kToneEntryFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kSmallFrame{24, {{ra, 16}}};

// The volume curve's entry for an index (the table read zero-extended).
uint32_t curve(CPUState* ctx, uint32_t index) {
  hw_cycles(ctx, 3);  // est: the shift and the table's halves
  return hw_lhu(ctx, kSndVolumeCurve + 2 * index, v0);
}

// One pan byte over a left/right pair: below the centre it takes from the
// right, above it from the left.
void pan(CPUState* ctx, uint32_t p, uint32_t& left, uint32_t& right) {
  hw_cycles(ctx, 4);  // est: two compares and their branches
  if (p < kCentre) {
    hw_mult(ctx, p, right);
    right = static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 6);
    hw_cycles(ctx, 1);  // est: the shift
  } else if (p > kCentre) {
    hw_mult(ctx, 127 - p, left);
    left = static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 6);
    hw_cycles(ctx, 2);  // est: the difference and the shift
  }
}

// A key-on volume: (level x velocity) >> 12, sign-extended from 16 bits.
uint32_t key_volume(CPUState* ctx, uint32_t level, uint32_t velocity) {
  hw_mult(ctx, level, velocity);
  hw_cycles(ctx, 3);  // est: the shift and the extension's pair
  return hw_sext16(static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 12));
}
}  // namespace

// Note-on: 0, or -1 when the voice offered is still held or cannot be
// handed over; a refused key-on skips only its tone.
HW_GAME(80075208, kSndTrackEnd, HW_NO_FLAGS, hw_call(kSndChannelLevels).returns_to(kAfterLevels),
        hw_call(kSndBankHeader).returns_to(kAfterHeader), hw_call(kSndProgramEntry).returns_to(kAfterProgram),
        hw_call(kSndToneEntry).returns_to(kAfterTone), hw_call(kSndTakeVoice).returns_to(kAfterTake),
        hw_call(kSpuKeyOnVoice).returns_to(kAfterKeyOn), hw_call(kSndGiveVoice).returns_to(kAfterGive))
HW_BODY(func_80075208) {
  HW_BEGIN(func_80075208);
  hw_frame_open(ctx, kNoteFrame);
  hw_sw(ctx, r[sp] + kGateHome, r[a3]);
  r[s0] = r[a0];
  r[s1] = hw_sext16(r[a1]);
  r[s2] = r[a2];
  r[a1] = r[sp] + kLeft;
  r[a2] = r[sp] + kRight;
  hw_cycles(ctx, 9);  // est: the store, the copies, the extension's pair, two addresses, the call's pair
  HW_CALL(0, kSndChannelLevels);
  r[v0] = hw_lbu(ctx, r[s0] + kChIsDrum, v0);
  r[s3] = hw_lbu(ctx, r[s0] + kChToneBank + r[v0], s3);
  r[s4] = hw_lbu(ctx, r[s0] + kChProgram, s4);
  r[a0] = r[s3];
  hw_cycles(ctx, 4);  // est: the selector's sum, the argument, the call and its delay slot
  HW_CALL(1, kSndBankHeader);
  r[a0] = r[s3];
  r[a1] = r[s4];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kSndProgramEntry);
  r[s5] = r[v0];
  r[a0] = r[s3];
  r[a1] = r[s4];
  r[a2] = 0;
  hw_cycles(ctx, 6);  // est: the copy, three arguments, the call and its delay slot
  HW_CALL(3, kSndToneEntry);
  r[s6] = r[v0];
  r[s7] = 0;
  r[v1] = hw_lbu(ctx, r[s5] + kPgToneCount, v1);
  hw_cycles(ctx, 4);  // est: the copy, the index, the test and its delay slot
  while (static_cast<int32_t>(r[s7]) < static_cast<int32_t>(r[v1])) {
    r[v0] = hw_lbu(ctx, r[s6] + kTnLowNote, v0);
    r[v1] = hw_lbu(ctx, r[s6] + kTnHighNote, v1);
    hw_cycles(ctx, 4);  // est: two compares and their branches
    if (static_cast<int32_t>(r[s1]) >= static_cast<int32_t>(r[v0]) &&
        static_cast<int32_t>(r[s1]) <= static_cast<int32_t>(r[v1])) {
      r[a0] = hw_lbu(ctx, r[s6] + kTnPriority, a0);
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(4, kSndTakeVoice);
      r[fp] = r[v0];
      hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
      if (r[fp] == 0) {
        r[v0] = 0;
        goto done;
      }
      r[v0] = hw_lw(ctx, r[fp] + kVoChannel, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        r[v0] = 0xFFFFFFFFu;
        goto done;
      }
      r[v0] = hw_sext16(r[s2]);
      hw_sh(ctx, r[sp] + kKeyLeft, key_volume(ctx, hw_lh(ctx, r[sp] + kLeft, v1), r[v0]));
      hw_sh(ctx, r[sp] + kKeyRight, key_volume(ctx, hw_lh(ctx, r[sp] + kRight, v1), r[v0]));
      r[a0] = hw_lbu(ctx, r[fp] + kVoNumber, a0);
      r[a1] = r[s3];
      r[a2] = r[s4];
      r[a3] = hw_sext16(r[s7]);
      hw_sw(ctx, r[sp] + 16, r[s1]);
      hw_sw(ctx, r[sp] + 20, 0);
      hw_sw(ctx, r[sp] + 24, hw_lh(ctx, r[sp] + kKeyLeft, v0));
      hw_sw(ctx, r[sp] + 28, hw_lh(ctx, r[sp] + kKeyRight, v0));
      hw_cycles(ctx, 12);  // est: the extensions, two stores of the volumes, four stack words, the call's pair
      HW_CALL(5, kSpuKeyOnVoice);
      hw_cycles(ctx, 4);  // est: the extension's pair, the compare and its delay slot
      if (hw_sext16(r[v0]) != 0xFFFFFFFFu) {
        r[a0] = r[s0];
        r[a1] = r[fp];
        hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
        HW_CALL(6, kSndGiveVoice);
        hw_cycles(ctx, 2);  // est: the test and its delay slot
        if (static_cast<int32_t>(r[v0]) < 0) {
          r[v0] = 0xFFFFFFFFu;
          goto done;
        }
        hw_sw(ctx, r[fp] + kVoChannel, r[s0]);
        hw_sw(ctx, r[fp] + kVoDuration, hw_lw(ctx, r[sp] + kGateHome, v0));
        hw_sh(ctx, r[fp] + kVoBend, kFreshBend);
        hw_sb(ctx, r[fp] + kVoNote, r[s1]);
        hw_sb(ctx, r[fp] + kVoVelocity, r[s2]);
        hw_sb(ctx, r[fp] + kVoVolLeft, hw_lh(ctx, r[sp] + kKeyLeft, v0));
        hw_sb(ctx, r[fp] + kVoVolRight, hw_lh(ctx, r[sp] + kKeyRight, v0));
        hw_sb(ctx, r[fp] + kVoPriority, hw_lbu(ctx, r[s6] + kTnPriority, v0));
        hw_sb(ctx, r[fp] + kVoSrcBank, r[s3]);
        hw_sb(ctx, r[fp] + kVoSrcProgram, r[s4]);
        hw_sb(ctx, r[fp] + kVoSrcTone, r[s7]);
        hw_cycles(ctx, 12);  // est: eleven stores and a constant
      }
    }
    r[s7] += 1;
    r[s6] += kToneSize;
    r[v1] = hw_lbu(ctx, r[s5] + kPgToneCount, v1);
    hw_cycles(ctx, 4);  // est: two increments, the compare and its branch
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kNoteFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// End of track: its owner's count lowered; at 0 (now or already) the
// owner's slot is released.
HW_GAME(8007545C, kSndChannelLevels, HW_NO_RESULT,
        hw_call(kSndSlotRelease).with_args(1).returns_to(0x800754ACu))
HW_BODY(func_8007545C) {
  HW_BEGIN(func_8007545C);
  hw_frame_open(ctx, kSmallFrame);
  r[a1] = hw_lw(ctx, r[a0] + kTrPlayer, a1);
  hw_sw(ctx, r[a0] + kTrReadPtr, 0);
  r[v0] = hw_lhu(ctx, r[a1] + kRunningTracks, v0);
  hw_cycles(ctx, 3);  // est: the store, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] -= 1;
    hw_sh(ctx, r[a1] + kRunningTracks, r[v0]);
    hw_cycles(ctx, 4);  // est: the decrement, the store, the test and its delay slot
    if ((r[v0] & 0xFFFFu) != 0) goto done;
  }
  r[a0] = hw_lw(ctx, r[a1] + kOwnerSlot, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSndSlotRelease);
done:
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The channel's levels: volume x expression through the curve, split by pan
// in stereo, then scaled by the master and the player's fades.
HW_GAME(800754BC, kSndToneLevels, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800754BC) {
  HW_BEGIN(func_800754BC);
  const uint32_t work = load_work(ctx, t0);
  r[t1] = curve(ctx, hw_lb(ctx, r[a0] + kChVolume, t1));
  r[t2] = curve(ctx, hw_lb(ctx, r[a0] + kChVolume2, t2));
  hw_mult(ctx, r[t1], r[t2]);
  r[t1] = hw_mflo(ctx);
  r[t2] = r[t1];
  r[v0] = hw_lbu(ctx, work + kMonoOutput, v0);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (r[v0] == 0) pan(ctx, hw_lbu(ctx, r[a0] + kChPan, v1), r[t1], r[t2]);
  r[v0] = hw_lh(ctx, work + kMasterFade + kFadeCurrent, v0);
  r[v1] = hw_lw(ctx, r[a0] + kChPlayer, v1);
  r[v1] = hw_lh(ctx, r[v1] + kPlayerFade + kFadeCurrent, v1);
  hw_mult(ctx, r[v0], r[v1]);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 8);
  hw_mult(ctx, r[v0], static_cast<uint32_t>(static_cast<int32_t>(r[t1]) >> 4));
  hw_sh(ctx, r[a1], static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 16));
  hw_mult(ctx, r[v0], static_cast<uint32_t>(static_cast<int32_t>(r[t2]) >> 4));
  hw_sh(ctx, r[a2], static_cast<uint32_t>(static_cast<int32_t>(hw_mflo(ctx)) >> 16));
  hw_cycles(ctx, 9);  // est: five shifts, two stores, the return and its slot
  HW_RETURN();
  HW_END();
}

// A voice's levels from its tone, program and bank: three curve volumes,
// then the tone's, the program's and the bank's pan in stereo.
HW_GAME(800755A8, kSndSetProgram, HW_NO_RESULT, hw_call(kSndBankHeader).with_args(1),
        hw_call(kSndProgramEntry).with_args(2), hw_call(kSndToneEntry).with_args(3))
HW_BODY(func_800755A8) {
  HW_BEGIN(func_800755A8);
  hw_frame_open(ctx, kToneFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[a0] = hw_lbu(ctx, r[s0] + kVoSrcBank, a0);
  hw_cycles(ctx, 5);  // est: three copies, the call and its delay slot
  HW_CALL(0, kSndBankHeader);
  r[s3] = r[v0];
  r[a0] = hw_lbu(ctx, r[s0] + kVoSrcBank, a0);
  r[a1] = hw_lbu(ctx, r[s0] + kVoSrcProgram, a1);
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(1, kSndProgramEntry);
  r[s4] = r[v0];
  r[a0] = hw_lbu(ctx, r[s0] + kVoSrcBank, a0);
  r[a1] = hw_lbu(ctx, r[s0] + kVoSrcProgram, a1);
  r[a2] = hw_lbu(ctx, r[s0] + kVoSrcTone, a2);
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(2, kSndToneEntry);
  r[t3] = r[v0];
  r[t1] = curve(ctx, hw_lbu(ctx, r[s3] + kHdVolume, t1));
  r[t2] = curve(ctx, hw_lbu(ctx, r[s4] + kPgVolume, t2));
  hw_mult(ctx, r[t1], r[t2]);
  r[t2] = hw_mflo(ctx);
  r[t1] = curve(ctx, hw_lbu(ctx, r[t3] + kTnVolume, t1));
  hw_mult(ctx, r[t1], r[t2]);
  r[t1] = hw_mflo(ctx);
  r[t2] = r[t1];
  r[v0] = hw_lbu(ctx, load_work(ctx, v0) + kMonoOutput, v0);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (r[v0] == 0) {
    pan(ctx, hw_lbu(ctx, r[t3] + kTnPan, v1), r[t1], r[t2]);
    pan(ctx, hw_lbu(ctx, r[s4] + kPgPan, v1), r[t1], r[t2]);
    pan(ctx, hw_lbu(ctx, r[s3] + kHdPan, v1), r[t1], r[t2]);
  }
  hw_sh(ctx, r[s1], static_cast<uint32_t>(static_cast<int32_t>(r[t1]) >> 12));
  hw_sh(ctx, r[s2], static_cast<uint32_t>(static_cast<int32_t>(r[t2]) >> 12));
  hw_cycles(ctx, 4);  // est: two shifts and two stores
  hw_frame_close(ctx, kToneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The program byte; v0 is left as it was.
HW_GAME(80075788, kSndSetMonoInner, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80075788) {
  HW_BEGIN(func_80075788);
  hw_sb(ctx, r[a0] + kChProgram, r[a1]);
  hw_cycles(ctx, 2);  // est: the return and the store in its slot
  HW_RETURN();
  HW_END();
}

// Tempo: ((16,000,000 / u) x division << 16) / 960, each step truncated, the
// shift wrapping to 32 bits; u = 0 divides as the console does.
HW_GAME(800759F0, kSndTempoFromBytes, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800759F0) {
  HW_BEGIN(func_800759F0);
  r[v0] = kTicksPerSecondScale;
  hw_divu(ctx, r[v0], r[a1]);
  r[v1] = hw_lhu(ctx, r[a0] + kDivision, v1);
  hw_cycles(ctx, 2);  // est: the constant's halves
  r[v0] = hw_mflo(ctx);
  hw_mult(ctx, r[v0], r[v1]);
  r[v0] = hw_mflo(ctx) << 16;
  hw_multu(ctx, r[v0], 0x88888889u);
  r[v0] = hw_mfhi(ctx) >> 9;
  static_assert(0x88888889ull * kVblanksPerMinuteScale >> 41 == 1, "the reciprocal of 960");
  hw_sw(ctx, r[a0] + kTickRate, r[v0]);
  hw_cycles(ctx, 7);  // est: the shift, the reciprocal's halves, the shift, the store, the return and its slot
  HW_RETURN();
  HW_END();
}

// Tempo from three bytes, most significant first.
HW_GAME(80075A3C, kSndRegisterToneBankInner, HW_NO_RESULT,
        hw_call(kSndSetTempo).with_args(2).returns_to(0x80075A64u))
HW_BODY(func_80075A3C) {
  HW_BEGIN(func_80075A3C);
  hw_frame_open(ctx, kSmallFrame);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[v1] = hw_lbu(ctx, r[a1] + 1, v1);
  r[a1] = hw_lbu(ctx, r[a1] + 2, a1);
  r[a1] |= (r[v0] << 16) | (r[v1] << 8);
  hw_cycles(ctx, 6);  // est: two shifts, two ors, the call and its delay slot
  HW_CALL(0, kSndSetTempo);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The lookups: the bank table's header word, then the program and tone
// entries behind it; no index is checked.
HW_GAME(80075BC4, kSndProgramEntry, HW_LEAF)
HW_BODY(func_80075BC4) {
  HW_BEGIN(func_80075BC4);
  r[v0] = hw_lw(ctx, load_work(ctx, v0) + kToneBanks + (hw_sext16(r[a0]) << 3), v0);
  hw_cycles(ctx, 5);  // est: the extension's pair, the shift, the sum, the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075BE4, kSndToneEntry, HW_NO_FLAGS, hw_call(kSndBankHeader).with_args(1).returns_to(0x80075C00u))
HW_BODY(func_80075BE4) {
  HW_BEGIN(func_80075BE4);
  hw_frame_open(ctx, kProgramFrame);
  r[s0] = r[a1];
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(0, kSndBankHeader);
  r[v0] += kPrograms + (hw_sext16(r[s0]) << 4);
  hw_cycles(ctx, 5);  // est: the extension's pair, the shift, two sums
  hw_frame_close(ctx, kProgramFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075C20, kSndVoicePush, HW_NO_FLAGS, hw_call(kSndBankHeader).with_args(1).returns_to(0x80075C44u))
HW_BODY(func_80075C20) {
  HW_BEGIN(func_80075C20);
  hw_frame_open(ctx, kToneEntryFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  hw_cycles(ctx, 4);  // est: two copies, the call and its delay slot
  HW_CALL(0, kSndBankHeader);
  r[v0] += kTones + ((hw_sext16(r[s0]) << 4) + hw_sext16(r[s1])) * kToneSize;
  hw_cycles(ctx, 9);  // est: two extensions' pairs, two shifts, three sums
  hw_frame_close(ctx, kToneEntryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_note_on_and_levels)
