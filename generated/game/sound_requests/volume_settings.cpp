// Volume and output-mode settings: the music volume setting (0..127) kept
// and turned into sequence slot 1's level (x 3584 / 127, by the compiler's
// multiply by the reciprocal, over one tick), a lowered (1792) or normal
// (3584) level for slot 1 or the master volume over 15 ticks, master fades to
// silence and back to 4096, and the output-mode switch. Nothing is clamped.
//
// The setter is one guest routine whose second half has an entry of its
// own: the first computes the product and its high word and loads the sound
// area pointer, then runs on into the second.
//
// Timing basis: the described steps (24-byte frames, the calls), estimated
// per stretch; the multiply's latency by its helper.
#include "generated/game/sound_requests/sound_area_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_requests_volume_settings)

namespace {
constexpr uint32_t kNormalLevel = 3584, kLoweredLevel = 1792, kLowerTicks = 15, kMusicSlot = 1;
constexpr uint32_t kFullMaster = 4096, kFullMasterTicks = 2;
constexpr uint32_t kReciprocal127 = 0x81020409u;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
}  // namespace

// a0 the music volume (16 bits, signed): a1 = v x 3584, HI its high product
// with the reciprocal of 127, v0 the sound area; on into the second half.
HW_GAME(80013490, kSetMusicVolume, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80013490) {
  HW_BEGIN(func_80013490);
  const uint32_t v = hw_sext16(r[a0]);
  r[a1] = ((v << 3) - v) << 9;
  hw_mult(ctx, r[a1], kReciprocal127);
  r[v0] = hw_lw(ctx, kSoundAreaPtr, v0);
  hw_cycles(ctx, 6);  // est: the shift pair, two shifts, the difference, the constant's halves
  HW_FALL_INTO(kSetMusicVolume);
  HW_END();
}

// v0 the sound area, a0 the setting, a1 the product, HI its high word.
HW_GAME(800134B4, kSoundPresent, HW_NO_RESULT, hw_call(kSndFadeBank).with_args(3))
HW_BODY(func_800134B4) {
  HW_BEGIN(func_800134B4);
  hw_frame_open(ctx, kFrame);
  hw_sh(ctx, r[v0] + sound_area::kMusicVolume, r[a0]);
  {
    // The quotient by 127, rounded toward zero.
    const int32_t p = static_cast<int32_t>(r[a1]);
    const uint32_t high = hw_mfhi(ctx);
    r[a1] = static_cast<uint32_t>((static_cast<int32_t>(r[a1] + high) >> 6) - (p >> 31));
  }
  r[a0] = kMusicSlot;
  r[a2] = 1;
  hw_cycles(ctx, 7);  // est: the store, the sum, two shifts, the difference, the arguments
  HW_CALL(0, kSndFadeBank);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 non-zero lowers, 0 restores: sequence slot 1 here, the master volume below; 15 ticks.
HW_GAME(80013328, kPauseListedSound, HW_NO_RESULT, hw_call(kSndFadeBank).with_args(3))
HW_BODY(func_80013328) {
  HW_BEGIN(func_80013328);
  hw_frame_open(ctx, kFrame);
  r[a1] = r[a0] == 0 ? kNormalLevel : kLoweredLevel;
  r[a0] = kMusicSlot;
  r[a2] = kLowerTicks;
  hw_cycles(ctx, 6);  // est: the test, its branch, the level, the arguments
  HW_CALL(0, kSndFadeBank);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(800132F8, kLowerMusicVolume, HW_NO_RESULT, hw_call(kSndMasterFade).with_args(2))
HW_BODY(func_800132F8) {
  HW_BEGIN(func_800132F8);
  hw_frame_open(ctx, kFrame);
  r[a0] = r[a0] == 0 ? kNormalLevel : kLoweredLevel;
  r[a1] = kLowerTicks;
  hw_cycles(ctx, 5);  // est: the test, its branch, the level, the ticks
  HW_CALL(0, kSndMasterFade);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 ticks: the master volume faded to 0.
HW_GAME(80013448, kMasterFadeIn, HW_NO_RESULT, hw_call(kSndMasterFade).with_args(2))
HW_BODY(func_80013448) {
  HW_BEGIN(func_80013448);
  hw_frame_open(ctx, kFrame);
  r[a1] = r[a0];
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(0, kSndMasterFade);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The master volume back to 4096 over 2 ticks.
HW_GAME(8001346C, kSetMusicVolumeEntry, HW_NO_RESULT, hw_call(kSndMasterFade).with_args(2))
HW_BODY(func_8001346C) {
  HW_BEGIN(func_8001346C);
  hw_frame_open(ctx, kFrame);
  r[a0] = kFullMaster;
  r[a1] = kFullMasterTicks;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(0, kSndMasterFade);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 non-zero: output mode 1; 0: output mode 0.
HW_GAME(80013624, kSoundPlaying, HW_NO_RESULT, hw_call(kSndSetMono).with_args(0),
        hw_call(kSndSetStereo).with_args(0))
HW_BODY(func_80013624) {
  HW_BEGIN(func_80013624);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the test, its branch, the call's delay slot
  if (r[a0] != 0) {
    HW_CALL(0, kSndSetMono);
  } else {
    HW_CALL(1, kSndSetStereo);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_requests_volume_settings)
