// The loader's per-frame audio monitor: the stall watch while audio runs
// (121 counted frames hand the audio to the end handling of its kind), one
// step of a running volume fade with the level applied (to the drive only
// while a stop or a fade-out stop is under way), and the XA position poll
// (a status poll once in 32) while a stream plays and no command is queued.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_audio_monitor)

namespace {
using namespace game_symbols;

constexpr uint32_t kPlaying = 0x80u, kSeeking = 0x40u, kStallLimit = 121;
constexpr uint32_t kRunning = 2u, kStopping = 0x08u, kFadeOutStop = 0x10u;
constexpr uint32_t kGetPosition = 0x11u, kGetStatus = 0x01u, kNoCallbackArg = 0xFFFFFFFFu;

constexpr hw::Frame kFrame{32, {{s0, 24}, {ra, 28}}};
}  // namespace

// The entry loads the flags (signed half) into v0.
HW_GAME(80070480, kAudioMonitorBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80070480) {
  HW_BEGIN(func_80070480);
  r[v0] = hw_sext16(hw_lhu(ctx, kLoaderAudioMode, v0));
  HW_FALL_INTO(kAudioMonitorBody);
  HW_END();
}

HW_GAME(80070484, kXaStatusPollDone, HW_NO_RESULT | HW_PIECE, hw_call(kXaEnd).with_args(0),
        hw_call(kCdTrackEnd).with_args(0), hw_call(kAudioStop).with_args(0), hw_call(kAudioDriveVolume).with_args(1),
        hw_call(kAudioSetVolume).with_args(1), hw_call(kStreamQueueLength).with_args(0),
        hw_call(kStreamReadiness).with_args(0), hw_call(kStreamQueueCommand), hw_call(kStreamQueueCommand))
HW_BODY(func_80070484) {
  HW_BEGIN(func_80070484);
  hw_frame_open(ctx, kFrame);
  // The stall watch.
  r[v1] = hw_lhu(ctx, kLoaderDriveStatus, v1);
  hw_cycles(ctx, 4);  // est: the masks, the branches
  if ((r[v0] & kRunning) == 0 || (r[v1] & (kPlaying | kSeeking)) != 0) {
    hw_sh(ctx, kLoaderStallFrames, 0);
    hw_cycles(ctx, 1);  // est: the store
  } else {
    r[v0] = hw_lhu(ctx, kLoaderStallFrames, v0) + 1u;
    hw_sh(ctx, kLoaderStallFrames, r[v0]);
    hw_cycles(ctx, 4);  // est: the sum, the store, the compare and its branch
    if ((r[v0] & 0xFFFFu) >= kStallLimit) {
      hw_sh(ctx, kLoaderStallFrames, 0);
      hw_cycles(ctx, 3);  // est: the store, the test and its branch
      if (hw_lhu(ctx, kAudioIsXa) != 0) {
        HW_CALL(0, kXaEnd);
      } else {
        HW_CALL(1, kCdTrackEnd);
      }
    }
  }
  // The fade: a step towards the target, or at the target its end.
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (hw_lhu(ctx, kAudioFadeActive) != 0) {
    r[v0] = hw_sext16(hw_lhu(ctx, kAudioFadeTarget, v0));
    r[v1] = hw_sext16(hw_lhu(ctx, kAudioFadeLevel, v1));
    r[a0] = hw_lhu(ctx, kAudioFadeStep, a0);
    hw_cycles(ctx, 3);  // est: the compare and its branch
    if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[v1])) {
      r[v1] = hw_sext16(r[v1] - r[a0]);
      if (static_cast<int32_t>(r[v1]) <= static_cast<int32_t>(r[v0])) r[v1] = r[v0];
      hw_sh(ctx, kAudioFadeLevel, r[v1]);
      hw_cycles(ctx, 5);  // est: the subtraction, the shift pair, the compare, the store
    } else if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[v0])) {
      r[v1] = hw_sext16(r[v1] + r[a0]);
      if (static_cast<int32_t>(r[v1]) >= static_cast<int32_t>(r[v0])) r[v1] = r[v0];
      hw_sh(ctx, kAudioFadeLevel, r[v1]);
      hw_cycles(ctx, 6);  // est: the compare, the sum, the shift pair, the compare, the store
    } else {
      hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
      if ((hw_lhu(ctx, kLoaderAudioMode) & kFadeOutStop) != 0) {
        HW_CALL(2, kAudioStop);
      }
      hw_sh(ctx, kAudioFadeActive, 0);
      hw_cycles(ctx, 1);  // est: the store
    }
    r[a0] = hw_sext16(hw_lhu(ctx, kAudioFadeLevel, a0));
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
    if ((hw_lhu(ctx, kLoaderAudioMode) & (kStopping | kFadeOutStop)) != 0) {
      HW_CALL(3, kAudioDriveVolume);
    } else {
      HW_CALL(4, kAudioSetVolume);
    }
  }
  // The XA position poll.
  hw_cycles(ctx, 3);  // est: the constant, the compare and its branch
  if (hw_lhu(ctx, kXaPhase) == 2u) {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(5, kStreamQueueLength);
    hw_cycles(ctx, 2);  // est: the branch and its slot
    if (r[v0] == 0) {
      HW_CALL(6, kStreamReadiness);
      hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
      if (r[v0] == 1u) {
        r[v0] = (hw_lhu(ctx, kXaPollCount, v0) + 1u) & 0x1Fu;
        hw_sh(ctx, kXaPollCount, r[v0]);
        r[a1] = 0;
        r[a3] = kNoCallbackArg;
        hw_cycles(ctx, 7);  // est: the sum, the mask, the store, the arguments, the branch
        if (r[v0] != 0) {
          r[a0] = kGetPosition;
          r[a2] = kXaPositionPollDone;
          hw_cycles(ctx, 3);  // est: the arguments' halves
          HW_CALL(7, kStreamQueueCommand);
        } else {
          r[a0] = kGetStatus;
          r[a2] = kXaStatusPollDone;
          hw_cycles(ctx, 3);  // est: the arguments' halves
          HW_CALL(8, kStreamQueueCommand);
        }
      }
    }
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_audio_monitor)
