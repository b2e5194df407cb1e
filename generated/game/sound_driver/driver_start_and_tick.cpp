// The sound driver's life: the init, which lays out the work area in the
// game's sound block and hooks the tick into the vertical blank; the tick
// body (entered with v0 = the work area by the one instruction before it),
// which calls the previous callback, the locked sequencer step and the SPU
// library's voice update; and the shutdown body, which puts the previous
// callback back.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_driver_start_and_tick)

namespace {
using namespace sound_work;
constexpr hw::Frame kTickFrame{24, {{ra, 16}}};
constexpr hw::Frame kInitFrame{24, {{s0, 16}, {ra, 20}}};
constexpr uint32_t kFullVolume = 127;
}  // namespace

// Tick: the previous callback first, whatever the lock; the sequencer step
// skips itself while the lock is held.
HW_GAME(800717F8, kSndDriverInit, HW_NO_RESULT, hw_call_reg(), hw_call(kSndSequencerStep).with_args(0),
        hw_call(kSpuVoiceUpdate).with_args(0))
HW_BODY(func_800717F8) {
  HW_BEGIN(func_800717F8);
  hw_frame_open(ctx, kTickFrame);
  r[v0] = hw_lw(ctx, r[v0] + kSavedVblankCallback, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(0, r[v0]);
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kSndSequencerStep);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kSpuVoiceUpdate);
  hw_frame_close(ctx, kTickFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Init: numbers before resets, lists after records, the tick registered last
// so its first run finds a complete work area.
HW_GAME(80071838, kSndShutdownEntry, HW_NO_FLAGS, hw_call(kByteFill).with_args(3),
        hw_call(kSndSlotReset).with_args(1), hw_call(kSndVoiceReset).with_args(1),
        hw_call(kSndPlayerClear).with_args(1), hw_call(kSndBuildFreePlayers).with_args(1),
        hw_call(kSndBuildFreeTracks).with_args(1), hw_call(kSndBuildFreeVoices).with_args(1),
        hw_call(kIrqCallSetFrameCallback).with_args(1), hw_call(kSpuSetMasterVolume).with_args(2))
HW_BODY(func_80071838) {
  HW_BEGIN(func_80071838);
  hw_frame_open(ctx, kInitFrame);
  hw_sw(ctx, kSndWorkPtr, r[a0]);
  r[a1] = 0;
  r[a2] = kSize;
  hw_cycles(ctx, 5);  // est: the pointer's half, the store, the arguments, the call and its delay slot
  HW_CALL(0, kByteFill);
  r[s0] = 0;
  hw_cycles(ctx, 1);  // est: the counter
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(kSlotCount)) {
    load_work(ctx, a0);
    r[a0] += kSlots + kSlotSize * r[s0];
    hw_cycles(ctx, 5);  // est: the offset's shift and sum, the call and its delay slot
    HW_CALL(1, kSndSlotReset);
    r[s0] += 1;
    hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
  }
  r[s0] = 0;
  hw_cycles(ctx, 1);  // est: the counter
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(kVoiceCount)) {
    load_work(ctx, a0);
    r[v0] = r[a0] + kVoiceSize * r[s0];
    hw_sb(ctx, r[v0] + kVoices + kVoNumber, r[s0]);
    r[a0] = r[v0] + kVoices;
    hw_cycles(ctx, 8);  // est: the multiply in shifts, the store, the address, the call and its delay slot
    HW_CALL(2, kSndVoiceReset);
    r[s0] += 1;
    hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
  }
  r[s0] = 0;
  hw_cycles(ctx, 1);  // est: the counter
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(kPlayerCount)) {
    load_work(ctx, a0);
    r[a0] += kPlayerSize * r[s0];
    hw_sb(ctx, r[a0] + kIndex, r[s0]);
    hw_cycles(ctx, 8);  // est: the multiply in shifts, the store, the call and its delay slot
    HW_CALL(3, kSndPlayerClear);
    r[s0] += 1;
    hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
  }
  load_work(ctx, a0);
  r[a0] += kFreePlayers;
  hw_cycles(ctx, 3);  // est: the head's address, the call and its delay slot
  HW_CALL(4, kSndBuildFreePlayers);
  load_work(ctx, a0);
  r[a0] += kFreeTracks;
  hw_cycles(ctx, 3);  // est: the head's address, the call and its delay slot
  HW_CALL(5, kSndBuildFreeTracks);
  load_work(ctx, a0);
  r[a0] += kFreeVoices;
  hw_cycles(ctx, 3);  // est: the head's address, the call and its delay slot
  HW_CALL(6, kSndBuildFreeVoices);
  r[a0] = kSndTickEntry;
  hw_cycles(ctx, 4);  // est: the entry's halves, the call and its delay slot
  HW_CALL(7, kIrqCallSetFrameCallback);
  load_work(ctx, v1);
  hw_sw(ctx, r[v1] + kSavedVblankCallback, r[v0]);
  r[a0] = kFullVolume;
  r[a1] = kFullVolume;
  hw_cycles(ctx, 5);  // est: the store, the two volumes, the call and its delay slot
  HW_CALL(8, kSpuSetMasterVolume);
  load_work(ctx, v1);
  r[v0] = kFullLevel;
  hw_sh(ctx, r[v1] + kMasterFade + kFadeCurrent, r[v0]);
  hw_sh(ctx, r[v1] + kMasterFade + kFadeTarget, r[v0]);
  hw_sh(ctx, r[v1] + kMasterFade + kFadeStep, 0);
  hw_sh(ctx, r[v1] + kMasterFade + kFadeTicksLeft, 0);
  r[v0] = 0;
  hw_cycles(ctx, 6);  // est: the level, four stores, the result
  hw_frame_close(ctx, kInitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Shutdown: only the previous callback goes back.
HW_GAME(80071940, kSndVoiceReset, HW_NO_FLAGS, hw_call(kIrqCallSetFrameCallback).with_args(1))
HW_BODY(func_80071940) {
  HW_BEGIN(func_80071940);
  hw_frame_open(ctx, kTickFrame);
  r[a0] = hw_lw(ctx, r[v0] + kSavedVblankCallback, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kIrqCallSetFrameCallback);
  r[v0] = 0;
  hw_frame_close(ctx, kTickFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_driver_start_and_tick)
