// Ending a voice's note outright: the voice's reset to its idle values, its
// release (SPU key-off, its bit out of the three voice masks, off its channel
// onto the released list, reset), and the release of every voice of a channel
// that sounds one note.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_voice_release)

namespace {
using namespace sound_work;
constexpr hw::Frame kReleaseFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kNoteFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kEntryFrame{24, {{ra, 16}}};
}  // namespace

// Reset: list links, voice number, priority and byte +27 stay.
HW_GAME(80071964, kSndVoiceRelease, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80071964) {
  HW_BEGIN(func_80071964);
  r[v0] = 64;
  r[v1] = 0xFF;
  hw_sh(ctx, r[a0] + kVoBend, r[v0]);
  hw_sw(ctx, r[a0] + kVoChannel, 0);
  hw_sw(ctx, r[a0] + kVoDuration, 0);
  hw_sb(ctx, r[a0] + kVoNote, r[v1]);
  hw_sb(ctx, r[a0] + kVoVelocity, 0);
  hw_sb(ctx, r[a0] + kVoVolLeft, 0);
  hw_sb(ctx, r[a0] + kVoVolRight, 0);
  hw_sb(ctx, r[a0] + kVoSrcBank, r[v1]);
  hw_sb(ctx, r[a0] + kVoSrcProgram, r[v1]);
  hw_sb(ctx, r[a0] + kVoSrcTone, r[v1]);
  hw_cycles(ctx, 13);  // est: two constants, ten stores, the return
  HW_RETURN();
  HW_END();
}

// Release of an attached voice: its channel word gives the channel and,
// through it, the player.
HW_GAME(80071998, kSndNoteReleaseInner, HW_NO_RESULT, hw_call(kSpuKeyOffVoice).with_args(1),
        hw_call(kSndVoiceDetach).with_args(2), hw_call(kSndVoiceReset).with_args(1))
HW_BODY(func_80071998) {
  HW_BEGIN(func_80071998);
  hw_frame_open(ctx, kReleaseFrame);
  r[s0] = r[a0];
  r[a0] = hw_lbu(ctx, r[a0] + kVoNumber, a0);
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(0, kSpuKeyOffVoice);
  r[v1] = hw_lbu(ctx, r[s0] + kVoNumber, v1);
  r[a1] = 1u << (r[v1] & 31);
  r[a1] = ~r[a1];
  load_work(ctx, a2);
  r[v0] = hw_lw(ctx, r[a2] + kVoiceMask, v0);
  r[v0] &= r[a1];
  hw_sw(ctx, r[a2] + kVoiceMask, r[v0]);
  hw_cycles(ctx, 6);  // est: the constant, the shift, the inversion, the mask, the store
  r[a0] = hw_lw(ctx, r[s0] + kVoChannel, a0);
  r[a2] = hw_lw(ctx, r[a0] + kChPlayer, a2);
  r[v0] = hw_lw(ctx, r[a2] + kPlayerVoiceMask, v0);
  r[v0] &= r[a1];
  hw_sw(ctx, r[a2] + kPlayerVoiceMask, r[v0]);
  r[v0] = hw_lw(ctx, r[a0] + kChVoiceMask, v0);
  r[v0] &= r[a1];
  hw_sw(ctx, r[a0] + kChVoiceMask, r[v0]);
  r[a1] = r[s0];
  hw_cycles(ctx, 7);  // est: two masks, two stores, the copy, the call and its delay slot
  HW_CALL(1, kSndVoiceDetach);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(2, kSndVoiceReset);
  hw_frame_close(ctx, kReleaseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Note release: each voice's next is taken before the voice may be released.
HW_GAME(80071A28, kSndNoteRelease, HW_NO_RESULT, hw_call(kSndVoiceRelease).with_args(1))
HW_BODY(func_80071A28) {
  HW_BEGIN(func_80071A28);
  hw_frame_open(ctx, kNoteFrame);
  r[s1] = r[a1] & 0xFFu;
  r[s0] = hw_lw(ctx, r[a0] + kChVoiceList, s0);
  hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
  while (r[s0] != 0) {
    r[s2] = hw_lw(ctx, r[s0] + kNext, s2);
    r[v0] = hw_lbu(ctx, r[s0] + kVoNote, v0);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[v0] == r[s1]) {
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
      HW_CALL(0, kSndVoiceRelease);
    }
    r[s0] = r[s2];
    hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kNoteFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80071A84, kSndFadeSlotPlayer, HW_NO_RESULT, hw_call(kSndNoteReleaseInner).with_args(2))
HW_BODY(func_80071A84) {
  HW_BEGIN(func_80071A84);
  hw_frame_open(ctx, kEntryFrame);
  r[a1] &= 0xFFu;
  hw_cycles(ctx, 3);  // est: the mask, the call and its delay slot
  HW_CALL(0, kSndNoteReleaseInner);
  hw_frame_close(ctx, kEntryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_voice_release)
