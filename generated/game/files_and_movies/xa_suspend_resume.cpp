// The XA stream's suspend and resume and the movie stream start: the
// snapshot of a running stream into the resume record (the resume sector
// falls back to the stream's start when fewer than 300 sectors remained),
// the suspend (snapshot, then a fade-out and stop), the resume (the loader's
// audio variables rewritten from the record, the filter set, the stream
// started again, the stream's own start position put back), and the movie
// stream's start with the loader marked busy.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_xa_suspend_resume)

namespace {
using namespace game_symbols;

constexpr uint32_t R = kAudioResumeRecord;
constexpr uint32_t kStart = 0, kEnd = 4, kResume = 8, kChannel = 12, kMode = 14, kVolume = 16;
constexpr uint32_t kNearEnd = 300, kDefaultStep = 16, kSetFilter = 0x0Du;
constexpr uint32_t kMovieRunning = 0x20u, kMovieWithAudio = 0x1C0u, kMovieSilent = 0x180u;

constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kResumeFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
}  // namespace

// Snapshot: 1 when no stream runs; else on in the body (v1 = 0x800E0000).
HW_GAME(80070D98, kXaSnapshotBody, HW_LEAF)
HW_BODY(func_80070D98) {
  HW_BEGIN(func_80070D98);
  r[v0] = hw_lhu(ctx, kXaPhase, v0);
  hw_cycles(ctx, 3);  // est: the base, the branch and the constant in its slot
  r[v1] = 0x800E0000u;
  if (r[v0] != 0) HW_EXIT_TO(kXaSnapshotBody);
  r[v0] = 1u;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// The record: the range, the resume sector, the channel, the flags, the volume; v0 = 0.
HW_GAME(80070DB0, kSuspendXaStream, HW_LEAF | HW_PIECE)
HW_BODY(func_80070DB0) {
  HW_BEGIN(func_80070DB0);
  r[a1] = hw_lw(ctx, kAudioStartSector, a1);
  r[v0] = hw_lw(ctx, kAudioEndSector, v0);
  r[a0] = hw_lw(ctx, kAudioSector, a0);
  r[a3] = hw_lw(ctx, kAudioTarget, a3);
  hw_sw(ctx, kSavedAudioTarget, r[a3]);
  hw_sw(ctx, R + kStart, r[a1]);
  hw_sw(ctx, R + kEnd, r[v0]);
  hw_sw(ctx, R + kResume, r[v0] - kNearEnd < r[a0] ? r[a1] : r[a0]);
  hw_sh(ctx, R + kChannel, hw_lhu(ctx, kXaChannel));
  hw_sh(ctx, R + kMode, hw_lhu(ctx, kLoaderAudioMode));
  hw_sh(ctx, R + kVolume, hw_lhu(ctx, kAudioVolume));
  r[v0] = 0;
  hw_cycles(ctx, 12);  // est: the unaligned pair, the subtraction, the compare, six stores, the result
  HW_RETURN();
  HW_END();
}

// Suspend with step 16: the snapshot, then the fade-out and stop.
HW_GAME(80070E28, kXaSuspendStep, HW_NO_FLAGS, hw_call(kXaSnapshot).with_args(0),
        hw_call(kAudioFadeOutStopStep).with_args(1))
HW_BODY(func_80070E28) {
  HW_BEGIN(func_80070E28);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kXaSnapshot);
  r[s0] = r[v0];
  r[a0] = kDefaultStep;
  hw_cycles(ctx, 2);  // est: the copy, the step in the call's slot
  HW_CALL(1, kAudioFadeOutStopStep);
  r[v0] = r[s0] & 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the mask, the return
  HW_RETURN();
  HW_END();
}

// Suspend with the given step.
HW_GAME(80070E58, kResumeXaStream, HW_NO_FLAGS, hw_call(kXaSnapshot).with_args(0),
        hw_call(kAudioFadeOutStopStep).with_args(1))
HW_BODY(func_80070E58) {
  HW_BEGIN(func_80070E58);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy, the call's slot
  HW_CALL(0, kXaSnapshot);
  r[s1] = r[v0];
  r[a0] = r[s0] & 0xFFFFu;
  hw_cycles(ctx, 2);  // est: the copy, the mask in the call's slot
  HW_CALL(1, kAudioFadeOutStopStep);
  r[v0] = r[s1] & 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the mask, the return
  HW_RETURN();
  HW_END();
}

// Resume: 1 while the loader is busy; else the variables from the record,
// the saved volume to the drive, the filter, the start, the target back.
HW_GAME(80070E94, kLoaderStartMovie, HW_NO_FLAGS, hw_call(kLoaderBusy).with_args(0),
        hw_call(kStreamSectorToPosition).with_args(2), hw_call(kAudioDriveVolume).with_args(1),
        hw_call(kStreamCommandSyncCopy).with_args(3), hw_call(kXaStartByKind).with_args(0))
HW_BODY(func_80070E94) {
  HW_BEGIN(func_80070E94);
  hw_frame_open(ctx, kResumeFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kLoaderBusy);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & 0xFFFFu) != 0) {
    r[v0] = 1u;
    hw_frame_close(ctx, kResumeFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[s0] = R;
  r[a1] = kAudioTarget;
  r[v0] = hw_lw(ctx, r[s0] + kStart, v0);
  r[a0] = hw_lw(ctx, r[s0] + kResume, a0);
  r[v1] = hw_lw(ctx, r[s0] + kEnd, v1);
  r[s1] = 1u;
  hw_sh(ctx, kAudioTrack, r[s1]);
  hw_sw(ctx, kAudioStartSector, r[v0]);
  hw_sw(ctx, kAudioEndSector, r[v1]);
  hw_sw(ctx, kAudioSector, r[a0]);
  hw_cycles(ctx, 8);  // est: the addresses' halves, the constant, four stores
  HW_CALL(1, kStreamSectorToPosition);
  r[a0] = hw_lhu(ctx, r[s0] + kVolume, a0);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(2, kAudioDriveVolume);
  hw_sh(ctx, kXaChannel, hw_lhu(ctx, r[s0] + kChannel));
  hw_sh(ctx, kAudioIsXa, r[s1]);
  hw_sb(ctx, kXaFilter, r[s1]);
  hw_sh(ctx, kLoaderAudioMode, hw_lhu(ctx, r[s0] + kMode));
  hw_sb(ctx, kXaFilter + 1u, hw_lbu(ctx, kXaChannel));
  r[a0] = kSetFilter;
  r[a1] = kXaFilter;
  r[a2] = r[sp] + 16u;
  hw_cycles(ctx, 8);  // est: five stores, the arguments
  HW_CALL(3, kStreamCommandSyncCopy);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(4, kXaStartByKind);
  hw_sw(ctx, kAudioTarget, hw_lw(ctx, kSavedAudioTarget));
  r[v0] = 0;
  hw_frame_close(ctx, kResumeFrame);
  hw_cycles(ctx, 4);  // est: the unaligned pair, the result, the return
  HW_RETURN();
  HW_END();
}

// Movie stream: 1 while busy; else the movie flag alone, the first sector's
// position in the frame, the stream started (repeated until accepted) with
// XA audio (a0 = 0) or without.
HW_GAME(80070F64, kAudioFadeOutStop, HW_NO_FLAGS, hw_call(kLoaderBusy).with_args(0),
        hw_call(kStreamSectorToPosition).with_args(2), hw_call(kStreamStartStream).with_args(2),
        hw_call(kStreamStartStream).with_args(2))
HW_BODY(func_80070F64) {
  HW_BEGIN(func_80070F64);
  hw_frame_open(ctx, kResumeFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the copies, the call's slot
  HW_CALL(0, kLoaderBusy);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & 0xFFFFu) != 0) {
    r[v0] = 1u;
    hw_frame_close(ctx, kResumeFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  hw_sh(ctx, kLoaderAudioMode, kMovieRunning);
  r[a0] = hw_lw(ctx, r[s1], a0);
  r[a1] = r[sp] + 16u;
  hw_cycles(ctx, 3);  // est: the constant, the store, the address
  HW_CALL(1, kStreamSectorToPosition);
  hw_cycles(ctx, 2);  // est: the mask and its branch
  if ((r[s0] & 0xFFFFu) == 0) {
    do {
      r[a0] = r[sp] + 16u;
      r[a1] = kMovieWithAudio;
      hw_cycles(ctx, 2);  // est: the arguments
      HW_CALL(2, kStreamStartStream);
      hw_cycles(ctx, 2);  // est: the branch and its slot
    } while (r[v0] == 0);
  } else {
    do {
      r[a0] = r[sp] + 16u;
      r[a1] = kMovieSilent;
      hw_cycles(ctx, 2);  // est: the arguments
      HW_CALL(3, kStreamStartStream);
      hw_cycles(ctx, 2);  // est: the branch and its slot
    } while (r[v0] == 0);
  }
  r[v0] = 0;
  hw_frame_close(ctx, kResumeFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_xa_suspend_resume)
