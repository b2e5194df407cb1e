// The sequencer: the vertical-blank gate (the engine only while no locked
// operation runs), the engine (master fade; per active player its tempo
// ticks, its fade, its tracks' event rings, volume refreshes, tracks ended
// at volume 0 and its channels' updates; the reclaim of silent voices last),
// one tick of a track, the delta reader and the gate countdown of voices.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sequencer_tick)

namespace {
using namespace sound_work;
constexpr uint32_t kOneTick = 0x10000u;
constexpr hw::Frame kDeltaFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kCountdownFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
// s0 the player, s1 the next player, s2 the master fade moved, s3 the
// player's fade moved, s4 the track or channel, s5 the channel count.
constexpr hw::Frame kEngineFrame{48, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {ra, 40}}};
constexpr hw::Frame kGateFrame{24, {{ra, 16}}};

// One step of a running fade: ticks left down by one, then the step added,
// or the target set on the last tick. 1 when it moved.
bool step_fade(CPUState* ctx, uint32_t fade) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lh(ctx, fade + kFadeTicksLeft, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(r[v1]) <= 0) return false;
  r[v1] -= 1;
  hw_sh(ctx, fade + kFadeTicksLeft, r[v1]);
  hw_cycles(ctx, 4);  // est: the decrement, the store, the test and its delay slot
  if ((r[v1] & 0xFFFFu) != 0) {
    r[v0] = hw_lhu(ctx, fade + kFadeCurrent, v0);
    r[v1] = hw_lhu(ctx, fade + kFadeStep, v1);
    hw_sh(ctx, fade + kFadeCurrent, r[v0] + r[v1]);
    hw_cycles(ctx, 2);  // est: the sum and the store
  } else {
    r[v0] = hw_lhu(ctx, fade + kFadeTarget, v0);
    hw_sh(ctx, fade + kFadeCurrent, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
  return true;
}
}  // namespace

// Delta reader: the quantity at the read pointer added to the wait.
HW_GAME(80074B40, kSndTrackTick, HW_NO_RESULT, hw_call(kSndReadVarLen).with_args(1))
HW_BODY(func_80074B40) {
  HW_BEGIN(func_80074B40);
  hw_frame_open(ctx, kDeltaFrame);
  r[s0] = r[a0];
  r[a0] += kTrReadPtr;
  hw_cycles(ctx, 4);  // est: the copy, the address, the call and its delay slot
  HW_CALL(0, kSndReadVarLen);
  r[v1] = hw_lw(ctx, r[s0] + kTrWait, v1);
  r[v1] += r[v0];
  hw_sw(ctx, r[s0] + kTrWait, r[v1]);
  hw_cycles(ctx, 2);  // est: the sum and the store
  hw_frame_close(ctx, kDeltaFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// One tick of a track: the wait counted down (a negative one never is);
// while it is 0, one event through the player's hook, then its delta time.
HW_GAME(80074B78, kSndChannelUpdate, HW_NO_RESULT, hw_call_reg(), hw_call(kSndReadDelta).with_args(1))
HW_BODY(func_80074B78) {
  HW_BEGIN(func_80074B78);
  hw_frame_open(ctx, kDeltaFrame);
  r[s0] = r[a0];
  r[v0] = hw_lw(ctx, r[a0] + kTrReadPtr, v0);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, r[s0] + kTrWait, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (static_cast<int32_t>(r[v0]) > 0) {
      hw_sw(ctx, r[s0] + kTrWait, r[v0] - 1);
      hw_cycles(ctx, 2);  // est: the decrement and the store
    }
    for (;;) {
      r[v0] = hw_lw(ctx, r[s0] + kTrWait, v0);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] != 0) break;
      r[v0] = hw_lw(ctx, r[s0] + kTrPlayer, v0);
      r[v0] = hw_lw(ctx, r[v0] + kEventRoutine, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        r[a0] = r[s0];
        hw_cycles(ctx, 2);  // est: the call and the argument in its slot
        HW_CALL_REG(0, r[v0]);
      }
      r[v0] = hw_lw(ctx, r[s0] + kTrReadPtr, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] == 0) break;
      r[a0] = r[s0];
      hw_cycles(ctx, 2);  // est: the call and the argument in its slot
      HW_CALL(1, kSndReadDelta);
    }
  }
  hw_frame_close(ctx, kDeltaFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Gate countdown: over the mask read once, a voice at 0 is released, any
// other counted down and released when it reaches 0.
HW_GAME(80074D54, kSndSequencerEngine, HW_NO_RESULT, hw_call(kSndVoiceRelease).with_args(1),
        hw_call(kSndVoiceRelease).with_args(1))
HW_BODY(func_80074D54) {
  HW_BEGIN(func_80074D54);
  hw_frame_open(ctx, kCountdownFrame);
  r[s0] = hw_lw(ctx, r[a0] + kPlayerVoiceMask, s0);
  r[s1] = load_work(ctx, v0) + kVoices;
  hw_cycles(ctx, 3);  // est: the first voice, the test and its delay slot
  while (r[s0] != 0) {
    hw_cycles(ctx, 3);  // est: the bit's mask, the test and its delay slot
    if (r[s0] & 1u) {
      r[v0] = hw_lw(ctx, r[s1] + kVoDuration, v0);
      r[a0] = r[s1];
      hw_cycles(ctx, 3);  // est: the argument, the test and its delay slot
      if (r[v0] == 0) {
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(0, kSndVoiceRelease);
      } else {
        r[v0] -= 1;
        hw_sw(ctx, r[s1] + kVoDuration, r[v0]);
        hw_cycles(ctx, 4);  // est: the decrement, the store, the test and its delay slot
        if (r[v0] == 0) {
          r[a0] = r[s1];
          hw_cycles(ctx, 2);  // est: the call and its delay slot
          HW_CALL(1, kSndVoiceRelease);
        }
      }
    }
    r[s0] = static_cast<uint32_t>(static_cast<int32_t>(r[s0]) >> 1);
    r[s1] += kVoiceSize;
    hw_cycles(ctx, 3);  // est: the shift, the step, the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kCountdownFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The engine: each player's next link read before anything is done with it.
HW_GAME(80074DD8, kSndSequencerStep, HW_NO_RESULT, hw_call(kSndGateCountdown).with_args(1),
        hw_call(kSndTrackTick).with_args(1), hw_call(kSndEventDrain).with_args(1),
        hw_call(kSndChannelVolumeRefresh).with_args(1), hw_call(kSndTrackEnd).with_args(1),
        hw_call(kSndChannelUpdate).with_args(1), hw_call(kSndReclaimVoices).with_args(0))
HW_BODY(func_80074DD8) {
  HW_BEGIN(func_80074DD8);
  hw_frame_open(ctx, kEngineFrame);
  r[s2] = step_fade(ctx, load_work(ctx, a0) + kMasterFade) ? 1u : 0u;
  r[s0] = hw_lw(ctx, load_work(ctx, v0) + kActivePlayers, s0);
  hw_cycles(ctx, 3);  // est: the flag, the test and its delay slot
  while (r[s0] != 0) {
    r[s1] = hw_lw(ctx, r[s0] + kNext, s1);
    r[v0] = hw_lw(ctx, r[s0] + kPlayerFlags, v0);
    r[v0] &= ~kFlagRunning;
    hw_sw(ctx, r[s0] + kPlayerFlags, r[v0]);
    r[v1] = hw_lhu(ctx, r[s0] + kRunningTracks, v1);
    hw_cycles(ctx, 4);  // est: the mask, the store, the test and its delay slot
    if (r[v1] == 0) goto next_player;
    r[v0] |= kFlagRunning;
    hw_sw(ctx, r[s0] + kPlayerFlags, r[v0]);
    r[v1] = hw_lw(ctx, r[s0] + kFrameCount, v1);
    hw_sw(ctx, r[s0] + kFrameCount, r[v1] + 1);
    hw_cycles(ctx, 7);  // est: the or, two stores, the increment, the bit test and its delay slot
    if (r[v0] & kFlagPaused) goto next_player;
    r[v0] = hw_lw(ctx, r[s0] + kTickPhase, v0);
    r[v1] = hw_lw(ctx, r[s0] + kTickRate, v1);
    hw_sw(ctx, r[s0] + kTickPhase, r[v0] + r[v1]);
    hw_cycles(ctx, 2);  // est: the sum and the store
    for (;;) {
      r[v0] = hw_lw(ctx, r[s0] + kTickPhase, v0);
      hw_cycles(ctx, 3);  // est: the limit, the compare and its branch
      if (r[v0] <= 0xFFFFu) break;
      hw_sw(ctx, r[s0] + kTickPhase, r[v0] - kOneTick);
      r[v0] = hw_lw(ctx, r[s0] + kFormat, v0);
      hw_cycles(ctx, 4);  // est: the subtraction, the store, the compare and its delay slot
      if (r[v0] == kFormatTwo) {
        r[a0] = r[s0];
        hw_cycles(ctx, 2);  // est: the call and the argument in its slot
        HW_CALL(0, kSndGateCountdown);
      }
      r[s4] = hw_lw(ctx, r[s0] + kTrackList, s4);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      while (r[s4] != 0) {
        r[a0] = r[s4];
        hw_cycles(ctx, 2);  // est: the call and the argument in its slot
        HW_CALL(1, kSndTrackTick);
        r[s4] = hw_lw(ctx, r[s4] + kNext, s4);
        hw_cycles(ctx, 2);  // est: the test and its branch
      }
    }
    r[v0] = hw_lw(ctx, r[s0] + kPlayerFlags, v0);
    hw_sw(ctx, r[s0] + kPlayerFlags, r[v0] & ~kFlagFadeMoved);
    hw_cycles(ctx, 2);  // est: the mask and the store
    r[s3] = 0;
    if (step_fade(ctx, r[s0] + kPlayerFade)) {
      r[v0] = hw_lw(ctx, r[s0] + kPlayerFlags, v0);
      hw_sw(ctx, r[s0] + kPlayerFlags, r[v0] | kFlagFadeMoved);
      r[s3] = 1;
      hw_cycles(ctx, 3);  // est: the or, the store, the flag
    }
    r[s4] = hw_lw(ctx, r[s0] + kTrackList, s4);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    while (r[s4] != 0) {
      r[a0] = r[s4];
      hw_cycles(ctx, 2);  // est: the call and the argument in its slot
      HW_CALL(2, kSndEventDrain);
      r[v0] = hw_lw(ctx, r[s4] + kTrReadPtr, v0);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) {
        hw_cycles(ctx, 3);  // est: the two flags' or, the test and its delay slot
        if ((r[s2] | r[s3]) != 0) {
          r[a0] = hw_lw(ctx, r[s4] + kTrCurrentChannel, a0);
          hw_cycles(ctx, 2);  // est: the call and its delay slot
          HW_CALL(3, kSndChannelVolumeRefresh);
        }
        r[v0] = hw_lw(ctx, r[s4] + kTrPlayer, v0);
        r[v0] = hw_lh(ctx, r[v0] + kPlayerFade + kFadeCurrent, v0);
        hw_cycles(ctx, 2);  // est: the test and its delay slot
        if (r[v0] == 0) {
          r[a0] = r[s4];
          hw_cycles(ctx, 2);  // est: the call and the argument in its slot
          HW_CALL(4, kSndTrackEnd);
        }
      }
      r[s4] = hw_lw(ctx, r[s4] + kNext, s4);
      hw_cycles(ctx, 2);  // est: the test and its branch
    }
    r[s5] = 0;
    r[s4] = r[s0] + kChannels;
    hw_cycles(ctx, 2);  // est: the counter and the first channel
    while (static_cast<int32_t>(r[s5]) < static_cast<int32_t>(kChannelCount)) {
      r[a0] = r[s4];
      hw_cycles(ctx, 2);  // est: the call and the argument in its slot
      HW_CALL(5, kSndChannelUpdate);
      r[s5] += 1;
      r[s4] += kChannelSize;
      hw_cycles(ctx, 4);  // est: two increments, the compare and its branch
    }
  next_player:
    r[s0] = r[s1];
    hw_cycles(ctx, 2);  // est: the copy and the branch
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(6, kSndReclaimVoices);
  hw_frame_close(ctx, kEngineFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The gate: the whole vertical blank dropped while a locked operation runs.
HW_GAME(80075070, kSndSetEventRoutine, HW_NO_RESULT, hw_call(kSndSequencerEngine).with_args(0))
HW_BODY(func_80075070) {
  HW_BEGIN(func_80075070);
  hw_frame_open(ctx, kGateFrame);
  load_work(ctx, v1);
  r[v0] = hw_lw(ctx, r[v1] + kLockCount, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 1;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[v0] = 1;
    hw_sw(ctx, r[v1] + kLockCount, r[v0]);
    hw_cycles(ctx, 4);  // est: the constant, the store, the call and its delay slot
    HW_CALL(0, kSndSequencerEngine);
    lock_lower(ctx, v1, v0);
  }
  hw_frame_close(ctx, kGateFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_sequencer_tick)
