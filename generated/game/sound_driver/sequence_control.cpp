// The internal operations behind the locked sequence wrappers: pause and
// resume of a player, the release of a player's voices and of every active
// player's, stop, and the rewind (a stop, then every track back at its start
// with its first delta time and every channel's levels reset).
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sequence_control)

namespace {
using namespace sound_work;
constexpr uint32_t kAlreadyPaused = 5, kNotPaused = 6;
constexpr hw::Frame kSmallFrame{24, {{ra, 16}}};
constexpr hw::Frame kVoicesFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kAllFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kRewindFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
}  // namespace

// Pause: the flag stored before the release begins; 5 when already paused.
HW_GAME(8007416C, kSndPlayerPause, HW_NO_FLAGS, hw_call(kSndReleasePlayerVoicesLocked).with_args(1))
HW_BODY(func_8007416C) {
  HW_BEGIN(func_8007416C);
  hw_frame_open(ctx, kSmallFrame);
  r[a0] = player_at(load_work(ctx, v0), r[a0]);
  r[v1] = hw_lw(ctx, r[a0] + kPlayerFlags, v1);
  hw_cycles(ctx, 9);  // est: the multiply by 908, the sum, the mask, the test and its delay slot
  if (r[v1] & kFlagPaused) {
    r[v0] = kAlreadyPaused;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[v1] |= kFlagPaused;
    hw_sw(ctx, r[a0] + kPlayerFlags, r[v1]);
    hw_cycles(ctx, 4);  // est: the or, the store, the call and its delay slot
    HW_CALL(0, kSndReleasePlayerVoicesLocked);
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Resume: the flag cleared; a player not paused leaves through the 6 return.
HW_GAME(80074240, kSndPlayerResumeNotPaused, HW_LEAF)
HW_BODY(func_80074240) {
  HW_BEGIN(func_80074240);
  r[a0] = player_at(load_work(ctx, v0), r[a0]);
  r[v1] = hw_lw(ctx, r[a0] + kPlayerFlags, v1);
  hw_cycles(ctx, 9);  // est: the multiply by 908, the sum, the mask, the test and its delay slot
  if ((r[v1] & kFlagPaused) == 0) HW_EXIT_TO(kSndPlayerResumeNotPaused);
  r[v1] &= ~kFlagPaused;
  hw_sw(ctx, r[a0] + kPlayerFlags, r[v1]);
  r[v0] = 0;
  hw_cycles(ctx, 4);  // est: the mask, the store, the return and the result in its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80074290, kSndPlayerResume, HW_LEAF | HW_PIECE)
HW_BODY(func_80074290) {
  HW_BEGIN(func_80074290);
  r[v0] = kNotPaused;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// A player's voices: a copy of its mask, voice 0 upwards, the work area
// reloaded for each release.
HW_GAME(80074300, kSndReleasePlayerVoicesLocked, HW_NO_RESULT, hw_call(kSndVoiceRelease).with_args(1))
HW_BODY(func_80074300) {
  HW_BEGIN(func_80074300);
  hw_frame_open(ctx, kVoicesFrame);
  r[s0] = hw_lw(ctx, r[a0] + kPlayerVoiceMask, s0);
  r[s1] = 0;
  hw_cycles(ctx, 3);  // est: the voice offset, the test and its delay slot
  while (r[s0] != 0) {
    hw_cycles(ctx, 3);  // est: the bit's mask, the test and its delay slot
    if (r[s0] & 1u) {
      r[a0] = load_work(ctx, a0) + kVoices + r[s1];
      hw_cycles(ctx, 3);  // est: the sums, the call and its delay slot
      HW_CALL(0, kSndVoiceRelease);
    }
    r[s0] >>= 1;
    r[s1] += kVoiceSize;
    hw_cycles(ctx, 3);  // est: the shift, the step, the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kVoicesFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Every active player's voices, the driver's mask cleared, the free SPU
// voices reset.
HW_GAME(800743C0, kSndReleaseAllVoices, HW_NO_RESULT, hw_call(kSndReleasePlayerVoicesLocked).with_args(1),
        hw_call(kSpuReleaseVoices).with_args(1))
HW_BODY(func_800743C0) {
  HW_BEGIN(func_800743C0);
  hw_frame_open(ctx, kAllFrame);
  r[s0] = hw_lw(ctx, load_work(ctx, v0) + kActivePlayers, s0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (r[s0] != 0) {
    r[a0] = r[s0];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(0, kSndReleasePlayerVoicesLocked);
    r[s0] = hw_lw(ctx, r[s0] + kNext, s0);
    hw_cycles(ctx, 2);  // est: the test and its branch
  }
  load_work(ctx, v1);
  r[v0] = hw_lw(ctx, r[v1] + kVoiceMask, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_sw(ctx, r[v1] + kVoiceMask, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(1, kSpuReleaseVoices);
  hw_frame_close(ctx, kAllFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// One track back at a position: loop start, loop count and channel stay.
HW_GAME(80074498, kSndPlayerStartInner, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80074498) {
  HW_BEGIN(func_80074498);
  hw_sw(ctx, r[a0] + kTrReadPtr, r[a1]);
  hw_sw(ctx, r[a0] + kTrReturn, 0);
  hw_sw(ctx, r[a0] + kTrWait, 0);
  hw_sw(ctx, r[a0] + kTrWord48, 0);
  hw_sw(ctx, r[a0] + kTrWord52, 0);
  hw_cycles(ctx, 6);  // est: five stores and the return
  HW_RETURN();
  HW_END();
}

// Rewind: through the locked stop, then each track at its start with its
// first delta time, each channel's levels reset, every track playing.
HW_GAME(800744B0, kSndPlayerStart, HW_NO_FLAGS, hw_call(kSndPlayerSilence).with_args(1),
        hw_call(kSndTrackRewind).with_args(2), hw_call(kSndReadDelta).with_args(1),
        hw_call(kSndChannelReset).with_args(1))
HW_BODY(func_800744B0) {
  HW_BEGIN(func_800744B0);
  hw_frame_open(ctx, kRewindFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(0, kSndPlayerSilence);
  r[s1] = player_at(load_work(ctx, v0), r[s0]);
  r[s2] = hw_lw(ctx, r[s1] + kTrackList, s2);
  hw_cycles(ctx, 9);  // est: the multiply by 908, the sum, the test and its delay slot
  while (r[s2] != 0) {
    r[a0] = r[s2];
    r[a1] = hw_lw(ctx, r[s2] + kTrStart, a1);
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(1, kSndTrackRewind);
    r[a0] = r[s2];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(2, kSndReadDelta);
    r[s2] = hw_lw(ctx, r[s2] + kNext, s2);
    hw_cycles(ctx, 2);  // est: the test and its branch
  }
  r[s0] = 0;
  r[s2] = r[s1] + kChannels;
  hw_cycles(ctx, 2);  // est: the counter and the first channel
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(kChannelCount)) {
    r[a0] = r[s2];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(3, kSndChannelReset);
    r[s0] += 1;
    r[s2] += kChannelSize;
    hw_cycles(ctx, 4);  // est: two increments, the compare and its branch
  }
  r[v0] = hw_lhu(ctx, r[s1] + kTrackCountField, v0);
  hw_sh(ctx, r[s1] + kRunningTracks, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the store and the result
  hw_frame_close(ctx, kRewindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// A channel's levels for a new start: volume, pan, program and vibrato stay.
HW_GAME(800745E0, kSndPlayerSilenceInner, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800745E0) {
  HW_BEGIN(func_800745E0);
  hw_sb(ctx, r[a0] + kChBendByte, 64);
  hw_sb(ctx, r[a0] + kChModDepth, 0);
  hw_sb(ctx, r[a0] + kChVolume2, 127);
  hw_sb(ctx, r[a0] + kChByte36, 127);
  hw_sb(ctx, r[a0] + kChByte37, 127);
  hw_cycles(ctx, 8);  // est: two constants, five stores, the return
  HW_RETURN();
  HW_END();
}

// Stop: every track ended, nothing playing, the voices released; the flags
// stay as they are.
HW_GAME(80074600, kSndPlayerSilence, HW_NO_FLAGS, hw_call(kSndReleasePlayerVoicesLocked).with_args(1))
HW_BODY(func_80074600) {
  HW_BEGIN(func_80074600);
  hw_frame_open(ctx, kSmallFrame);
  r[a0] = player_at(load_work(ctx, v0), r[a0]);
  r[v1] = hw_lw(ctx, r[a0] + kTrackList, v1);
  hw_cycles(ctx, 9);  // est: the multiply by 908, the sum, the test and its delay slot
  while (r[v1] != 0) {
    hw_sw(ctx, r[v1] + kTrReadPtr, 0);
    hw_sw(ctx, r[v1] + kTrReturn, 0);
    hw_sw(ctx, r[v1] + kTrWait, 0);
    r[v1] = hw_lw(ctx, r[v1] + kNext, v1);
    hw_cycles(ctx, 5);  // est: three stores, the test and its branch
    HW_LOOP_SAFE_POINT();
  }
  hw_sh(ctx, r[a0] + kRunningTracks, 0);
  hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
  HW_CALL(0, kSndReleasePlayerVoicesLocked);
  r[v0] = 0;
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_sequence_control)
