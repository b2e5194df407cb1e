// The loader's audio requests and status: the fade-out that ends in a stop
// (taken once while a stop is under way), the fade to a level, the stop at
// once (the frame step locked around it) and its pause completion, the
// volume and the mono mix applied to the drive's four attenuations, the track
// adjustments, the busy status, the status record and the accessors.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_audio_requests)

namespace {
using namespace game_symbols;

constexpr uint32_t kPlayingMask = 0x23u, kRunningMask = 0x27u, kStoppingMask = 0x18u;
constexpr uint32_t kStopping = 0x08u, kFadeOutStop = 0x10u, kRepeatOff = 0xFFFBu;
constexpr uint32_t kPause = 0x09u, kNoCallbackArg = 0xFFFFFFFFu, kSettle = 8, kDefaultStep = 16;

constexpr hw::Frame kFrame{24, {{ra, 16}}};

// A halfword global, zero-extended.
#define ACCESSOR(HEX, END, global)                 \
  HW_GAME(HEX, END, HW_LEAF)                       \
  HW_BODY(func_##HEX) {                            \
    HW_BEGIN(func_##HEX);                          \
    r[v0] = hw_lhu(ctx, global, v0);               \
    hw_cycles(ctx, 1); /* est: the return */       \
    HW_RETURN();                                   \
    HW_END();                                      \
  }
}  // namespace

// Fade out by 16, then stop.
HW_GAME(80070FEC, kAudioFadeOutStopStep, HW_NO_FLAGS, hw_call(kAudioFadeOutStopStep).with_args(1))
HW_BODY(func_80070FEC) {
  HW_BEGIN(func_80070FEC);
  hw_frame_open(ctx, kFrame);
  r[a0] = kDefaultStep;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(0, kAudioFadeOutStopStep);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The entry loads the flags into v0.
HW_GAME(8007100C, kAudioFadeOutStopBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8007100C) {
  HW_BEGIN(func_8007100C);
  r[v0] = hw_lhu(ctx, kLoaderAudioMode, v0);
  HW_FALL_INTO(kAudioFadeOutStopBody);
  HW_END();
}

// Nothing when neither audio nor a movie stream runs; else the fade-out.
HW_GAME(80071010, kAudioFadeOutSetup, HW_PIECE, hw_call(kAudioFadeOutSetup).with_args(1))
HW_BODY(func_80071010) {
  HW_BEGIN(func_80071010);
  r[v0] &= kPlayingMask;
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if (r[v0] == 0) HW_RETURN();
  hw_frame_open(ctx, kFrame);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 1);  // est: the mask in the call's slot
  HW_CALL(0, kAudioFadeOutSetup);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Fade-out set-up: flags | 0x10 returned when a stop is under way already;
// else the flags (repeat off), the target 0, the step, active, the level.
HW_GAME(80071038, kAudioFadeVolume, HW_LEAF)
HW_BODY(func_80071038) {
  HW_BEGIN(func_80071038);
  r[v1] = hw_lhu(ctx, kLoaderAudioMode, v1);
  r[v0] = r[v1] | kFadeOutStop;
  hw_cycles(ctx, 4);  // est: the or, the mask, the branch and its slot
  if ((r[v1] & kStoppingMask) != 0) HW_RETURN();
  hw_sh(ctx, kLoaderAudioMode, r[v0] & kRepeatOff);
  hw_sh(ctx, kAudioFadeTarget, 0);
  hw_sh(ctx, kAudioFadeStep, r[a0]);
  hw_sh(ctx, kAudioFadeActive, 1u);
  hw_sh(ctx, kAudioFadeLevel, hw_lhu(ctx, kAudioVolume));
  r[v0] = 1u;
  hw_cycles(ctx, 8);  // est: the mask, the constants, five stores, the result
  HW_RETURN();
  HW_END();
}

// Fade to a volume: the flags not touched.
HW_GAME(80071074, kAudioFadeRunning, HW_LEAF)
HW_BODY(func_80071074) {
  HW_BEGIN(func_80071074);
  hw_sh(ctx, kAudioFadeTarget, r[a0]);
  hw_sh(ctx, kAudioFadeStep, r[a1]);
  hw_sh(ctx, kAudioFadeActive, 1u);
  hw_sh(ctx, kAudioFadeLevel, hw_lhu(ctx, kAudioVolume));
  r[v0] = 1u;
  hw_cycles(ctx, 6);  // est: the constant, four stores, the result
  HW_RETURN();
  HW_END();
}

ACCESSOR(80071094, kAudioStopNow, kAudioFadeActive)

// Stop at once, when it runs.
HW_GAME(800710A0, kAudioStopIfRunning, HW_NO_FLAGS, hw_call(kAudioStopIfRunning).with_args(0))
HW_BODY(func_800710A0) {
  HW_BEGIN(func_800710A0);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kAudioStopIfRunning);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The entry loads the flags into v0.
HW_GAME(800710C0, kAudioStopIfRunningBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_800710C0) {
  HW_BEGIN(func_800710C0);
  r[v0] = hw_lhu(ctx, kLoaderAudioMode, v0);
  HW_FALL_INTO(kAudioStopIfRunningBody);
  HW_END();
}

// Nothing when neither audio, a movie stream nor the repeat runs; else the
// stop with the frame step locked.
HW_GAME(800710C4, kAudioStop, HW_PIECE, hw_call(kAudioStop).with_args(0))
HW_BODY(func_800710C4) {
  HW_BEGIN(func_800710C4);
  r[v0] &= kRunningMask;
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if (r[v0] == 0) HW_RETURN();
  hw_frame_open(ctx, kFrame);
  hw_sh(ctx, kLoaderFrameStepLock, 1u);
  hw_cycles(ctx, 2);  // est: the constant, the call's slot
  HW_CALL(0, kAudioStop);
  hw_sh(ctx, kLoaderFrameStepLock, 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// The stop: reports off, the drive muted, the stopping flag, the pause
// queued with its completion; v0 = the queue's result.
HW_GAME(800710F8, kAudioStopDone, HW_NO_FLAGS, hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kAudioDriveVolume).with_args(1), hw_call(kStreamQueueCommand))
HW_BODY(func_800710F8) {
  HW_BEGIN(func_800710F8);
  hw_frame_open(ctx, kFrame);
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(0, kCdStreamSetDataHook);
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(1, kAudioDriveVolume);
  hw_sh(ctx, kLoaderAudioMode, hw_lhu(ctx, kLoaderAudioMode) | kStopping);
  r[a0] = kPause;
  r[a1] = 0;
  r[a2] = kAudioStopDone;
  r[a3] = kNoCallbackArg;
  hw_cycles(ctx, 7);  // est: the or, the store, the arguments' halves
  HW_CALL(2, kStreamQueueCommand);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The stop's pause completion.
HW_GAME(80071148, kAudioSetVolume, HW_LEAF)
HW_BODY(func_80071148) {
  HW_BEGIN(func_80071148);
  hw_sh(ctx, kLoaderAudioMode, 0);
  hw_sh(ctx, kXaPhase, 0);
  hw_sh(ctx, kLoaderSettleFrames, kSettle);
  r[v0] = kSettle;
  hw_cycles(ctx, 4);  // est: the constant, three stores (one in the return's slot)
  HW_RETURN();
  HW_END();
}

// The volume kept, then applied.
HW_GAME(80071160, kAudioDriveVolume, HW_NO_FLAGS, hw_call(kAudioDriveVolume).with_args(1))
HW_BODY(func_80071160) {
  HW_BEGIN(func_80071160);
  hw_frame_open(ctx, kFrame);
  hw_sh(ctx, kAudioVolume, r[a0]);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 2);  // est: the store, the mask in the call's slot
  HW_CALL(0, kAudioDriveVolume);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The entry loads the mono flag into v0.
HW_GAME(80071184, kAudioDriveVolumeBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80071184) {
  HW_BEGIN(func_80071184);
  r[v0] = hw_lhu(ctx, kMonoMix, v0);
  HW_FALL_INTO(kAudioDriveVolumeBody);
  HW_END();
}

// Stereo: each channel to its own output at the volume; mono: to both at
// half of it. Then the four bytes handed to the drive.
HW_GAME(80071188, kSetMonoMix, HW_PIECE, hw_call(kStreamSetAudioMix).with_args(1))
HW_BODY(func_80071188) {
  HW_BEGIN(func_80071188);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) {
    hw_sb(ctx, kMixVolumes + 2u, r[a0]);
    hw_sb(ctx, kMixVolumes + 0u, r[a0]);
    hw_sb(ctx, kMixVolumes + 3u, 0);
    hw_sb(ctx, kMixVolumes + 1u, 0);
    hw_cycles(ctx, 4);  // est: the four stores
  } else {
    r[v0] = (r[a0] & 0xFFFFu) >> 1;
    hw_sb(ctx, kMixVolumes + 3u, r[v0]);
    hw_sb(ctx, kMixVolumes + 1u, r[v0]);
    hw_sb(ctx, kMixVolumes + 2u, r[v0]);
    hw_sb(ctx, kMixVolumes + 0u, r[v0]);
    hw_cycles(ctx, 6);  // est: the mask, the shift, the four stores
  }
  r[a0] = kMixVolumes;
  hw_cycles(ctx, 2);  // est: the address's halves
  HW_CALL(0, kStreamSetAudioMix);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The mono flag stored, the kept volume loaded into a0; on into the tail.
HW_GAME(800711E0, kSetMonoMixBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_800711E0) {
  HW_BEGIN(func_800711E0);
  hw_sh(ctx, kMonoMix, r[a0]);
  r[a0] = hw_lhu(ctx, kAudioVolume, a0);
  hw_cycles(ctx, 1);  // est: the store
  HW_FALL_INTO(kSetMonoMixBody);
  HW_END();
}

// The tail: the volume in a0 applied to the drive.
HW_GAME(800711E8, kSetTrackAdjusts, HW_PIECE, hw_call(kAudioDriveVolume).with_args(1))
HW_BODY(func_800711E8) {
  HW_BEGIN(func_800711E8);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kAudioDriveVolume);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The track adjustments; v0 is left as it was.
HW_GAME(80071208, kLoaderBusy, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80071208) {
  HW_BEGIN(func_80071208);
  hw_sh(ctx, kTrackStartAdjust, r[a0]);
  hw_sh(ctx, kTrackEndAdjust, r[a1]);
  hw_cycles(ctx, 3);  // est: the base, the stores (one in the return's slot)
  HW_RETURN();
  HW_END();
}

// Busy status: settle frames << 8 | data state << 5 | audio flags, 16 bits.
HW_GAME(80071218, kLoaderTrackCountQuery, HW_LEAF)
HW_BODY(func_80071218) {
  HW_BEGIN(func_80071218);
  r[a0] = hw_lhu(ctx, kLoaderDataState, a0);
  r[v0] = hw_lhu(ctx, kLoaderAudioMode, v0);
  r[v1] = hw_lhu(ctx, kLoaderSettleFrames, v1);
  r[v0] |= r[a0] << 5;
  r[v0] |= r[v1] << 8;
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 6);  // est: the two shifts, the two ors, the mask, the return
  HW_RETURN();
  HW_END();
}

ACCESSOR(8007123C, kAudioTrackQuery, kLoaderTrackCount)
ACCESSOR(80071248, kAudioVolumeQuery, kAudioTrack)
ACCESSOR(80071254, kMonoMixQuery, kAudioVolume)
ACCESSOR(80071260, kDriveStatusQuery, kMonoMix)
ACCESSOR(8007126C, kLoaderStatusFill, kLoaderDriveStatus)

// The status record: everything loaded first, then stored; v0 = the drive status.
HW_GAME(80071278, kReadSectorsBlocking, HW_LEAF)
HW_BODY(func_80071278) {
  HW_BEGIN(func_80071278);
  const uint32_t drive = hw_lhu(ctx, kLoaderDriveStatus);
  const uint32_t state = hw_lhu(ctx, kLoaderDataState);
  const uint32_t mode = hw_lhu(ctx, kLoaderAudioMode);
  const uint32_t settle = hw_lhu(ctx, kLoaderSettleFrames);
  const uint32_t stall = hw_lhu(ctx, kLoaderStallFrames);
  const uint32_t left = hw_lw(ctx, kLoaderSectorsLeft);
  const uint32_t sector = hw_lw(ctx, kAudioSector);
  const uint32_t start = hw_lw(ctx, kAudioStartSector);
  const uint32_t end = hw_lw(ctx, kAudioEndSector);
  const uint32_t phase = hw_lhu(ctx, kXaPhase);
  const uint32_t channel = hw_lhu(ctx, kXaChannel);
  hw_sh(ctx, r[a0] + 0u, drive);
  hw_sh(ctx, r[a0] + 2u, state);
  hw_sh(ctx, r[a0] + 4u, mode);
  hw_sh(ctx, r[a0] + 10u, settle);
  hw_sw(ctx, r[a0] + 12u, stall);
  hw_sw(ctx, r[a0] + 16u, left);
  hw_sw(ctx, r[a0] + 20u, sector);
  hw_sw(ctx, r[a0] + 24u, start);
  hw_sw(ctx, r[a0] + 28u, end);
  hw_sh(ctx, r[a0] + 6u, phase);
  hw_sh(ctx, r[a0] + 8u, channel);
  r[v0] = drive;
  hw_cycles(ctx, 13);  // est: the bases, eleven stores, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_audio_requests)
