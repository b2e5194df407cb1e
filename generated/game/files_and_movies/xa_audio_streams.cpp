// CD-ROM XA audio streams: the start takes the stream's range from a
// descriptor (or keeps the one set up before), sets the drive's volume and
// its XA filter (file 1, the descriptor's channel) and sends the seek or
// read by the start kind; the completion marks the stream as playing with 24
// settle frames; the monitor's position and status polls end the stream
// (repeat, or a fade-out and stop) when it leaves its range or on an error.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_xa_audio_streams)

namespace {
using namespace game_symbols;

constexpr uint32_t kXaDriveMode = 0xC8u, kSeekAudio = 0x16u, kReadNoRetry = 0x1Bu, kSetFilter = 0x0Du;
constexpr uint32_t kNoCallbackArg = 0xFFFFFFFFu;
constexpr uint32_t kStatusComplete = 2, kStatusError = 5;
constexpr uint32_t kRepeat = 4u, kFadeOutStop = 0x10u, kFadeOutStep = 16, kEarly = 5, kStreamSettle = 24;
constexpr uint32_t kChannel = 0, kFirst = 4, kCount = 8;  // XaStreamDescriptor
constexpr uint32_t kEntrySector = 0, kEntrySize = 4;     // CdFileEntry

constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kKindFrame{32, {{ra, 24}}};
constexpr hw::Frame kStartFrame{48, {{s0, 32}, {s1, 36}, {ra, 40}}};
}  // namespace

// Status poll done: an error ends the stream.
HW_GAME(80070668, kXaPositionPollDone, HW_NO_RESULT, hw_call(kXaEnd).with_args(0))
HW_BODY(func_80070668) {
  HW_BEGIN(func_80070668);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if ((r[a0] & 0xFFu) == kStatusError) {
    HW_CALL(0, kXaEnd);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Position poll done: a position that converts to non-zero is kept; with a
// start kind set the stream ends outside [start - 5, end).
HW_GAME(80070694, kCdTrackReport, HW_NO_RESULT, hw_call(kStreamPositionToSector).with_args(1),
        hw_call(kXaEnd).with_args(0))
HW_BODY(func_80070694) {
  HW_BEGIN(func_80070694);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if ((r[a0] & 0xFFu) == kStatusComplete) {
    r[a0] = r[a1] + 5u;
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(0, kStreamPositionToSector);
    if (r[v0] != 0) hw_sw(ctx, kAudioSector, r[v0]);
    hw_cycles(ctx, 4);  // est: the test, the store, the mask, the branch
    if ((hw_lhu(ctx, kLoaderAudioMode) & 3u) != 0) {
      r[v0] = hw_lw(ctx, kAudioSector, v0);
      r[v1] = hw_lw(ctx, kAudioStartSector, v1) - kEarly;
      r[a0] = hw_lw(ctx, kAudioEndSector, a0);
      hw_cycles(ctx, 5);  // est: the subtraction, the two compares and their branches
      if (r[v0] < r[v1] || r[v0] >= r[a0]) {
        HW_CALL(1, kXaEnd);
      }
    }
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Start by kind: phase 1; kind 1 seeks, 2 reads from the head, 3 reads from
// the target; kind 0 stops. The data-ready callback is left as it is.
HW_GAME(80070894, kXaSetChannel, HW_NO_RESULT, hw_call(kStreamQueueAtPosition), hw_call(kStreamQueueCommand),
        hw_call(kStreamQueueAtPosition), hw_call(kAudioStop).with_args(0))
HW_BODY(func_80070894) {
  HW_BEGIN(func_80070894);
  hw_frame_open(ctx, kKindFrame);
  hw_sh(ctx, kXaPhase, 1u);
  r[v0] = hw_lhu(ctx, kLoaderAudioMode, v0) & 3u;
  hw_cycles(ctx, 5);  // est: the constant, the store, the mask, the compares
  if (r[v0] == 1u || r[v0] == 3u) {
    r[a0] = kXaDriveMode;
    r[a1] = kAudioTarget;
    r[a2] = r[v0] == 1u ? kSeekAudio : kReadNoRetry;
    r[a3] = kXaCommandDone;
    hw_sw(ctx, r[sp] + 16u, kNoCallbackArg);
    hw_cycles(ctx, 7);  // est: the arguments' halves, the store
    if (r[a2] == kSeekAudio) {
      HW_CALL(0, kStreamQueueAtPosition);
    } else {
      HW_CALL(2, kStreamQueueAtPosition);
    }
  } else if (r[v0] == 2u) {
    r[a0] = kReadNoRetry;
    r[a1] = 0;
    r[a2] = kXaCommandDone;
    r[a3] = kNoCallbackArg;
    hw_cycles(ctx, 5);  // est: the arguments' halves
    HW_CALL(1, kStreamQueueCommand);
  } else {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(3, kAudioStop);
  }
  hw_frame_close(ctx, kKindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Channel change through the filter, waited for; 1 when it completed.
HW_GAME(80070954, kCdTrackCommandDone, HW_NO_FLAGS, hw_call(kStreamCommandSync).with_args(3))
HW_BODY(func_80070954) {
  HW_BEGIN(func_80070954);
  hw_frame_open(ctx, kKindFrame);
  hw_sh(ctx, kXaChannel, r[a0] & 0xFFFFu);
  hw_sb(ctx, kXaFilter + 1u, r[a0] & 0xFFu);
  r[a0] = kSetFilter;
  r[a1] = kXaFilter;
  r[a2] = r[sp] + 16u;
  hw_cycles(ctx, 7);  // est: the masks, the two stores, the arguments
  HW_CALL(0, kStreamCommandSync);
  hw_frame_close(ctx, kKindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Completion: anything but complete ends the stream; a seek stops; a read
// from the head becomes kind 3; a read plays from now on, with 24 settle frames.
HW_GAME(80070A0C, kCdTrackEnd, HW_NO_RESULT, hw_call(kAudioStop).with_args(0), hw_call(kXaEnd).with_args(0))
HW_BODY(func_80070A0C) {
  HW_BEGIN(func_80070A0C);
  hw_frame_open(ctx, kFrame);
  r[v1] = hw_lhu(ctx, kLoaderAudioMode, v1);
  r[v0] = r[v1] & 3u;
  hw_cycles(ctx, 4);  // est: the masks, the compare and its branch
  if ((r[a0] & 0xFFu) == kStatusComplete) {
    hw_cycles(ctx, 3);  // est: the compares and their branches
    if (r[v0] == 1u) {
      HW_CALL(0, kAudioStop);
    } else if (r[v0] == 2u || r[v0] == 3u) {
      if (r[v0] == 2u) hw_sh(ctx, kLoaderAudioMode, r[v1] | 1u);
      hw_sh(ctx, kXaPhase, 2u);
      hw_sh(ctx, kLoaderSettleFrames, kStreamSettle);
      hw_cycles(ctx, 4);  // est: the constants and the stores
    }
  } else {
    HW_CALL(1, kXaEnd);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// End handling: the entry loads the flags (signed half) into v1.
HW_GAME(80070AE4, kXaEndBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80070AE4) {
  HW_BEGIN(func_80070AE4);
  r[v1] = hw_sext16(hw_lhu(ctx, kLoaderAudioMode, v1));
  HW_FALL_INTO(kXaEndBody);
  HW_END();
}

// With the repeat flag the start again; else, unless a fade-out stop runs
// already, a fade-out by 16 and a stop.
HW_GAME(80070AE8, kStartCdTrack, HW_NO_RESULT | HW_PIECE, hw_call(kXaStartByKind).with_args(0),
        hw_call(kAudioFadeOutSetup).with_args(1))
HW_BODY(func_80070AE8) {
  HW_BEGIN(func_80070AE8);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v1] & kRepeat) != 0) {
    HW_CALL(0, kXaStartByKind);
  } else if ((r[v1] & kFadeOutStop) == 0) {
    r[a0] = kFadeOutStep;
    hw_cycles(ctx, 3);  // est: the mask, the branch, the argument in the call's slot
    HW_CALL(1, kAudioFadeOutSetup);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Stream start: 1 when busy or refused, else 0. s0 the flags, s1 the
// descriptor; the filter command's result bytes go to sp+16.
HW_GAME(80070C54, kStartXaFromFile, HW_NO_FLAGS, hw_call(kLoaderBusy).with_args(0),
        hw_call(kStreamSectorToPosition).with_args(2), hw_call(kAudioDriveVolume).with_args(1),
        hw_call(kStreamCommandSyncCopy).with_args(3), hw_call(kXaStartByKind).with_args(0))
HW_BODY(func_80070C54) {
  HW_BEGIN(func_80070C54);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the copies, the call's slot
  HW_CALL(0, kLoaderBusy);
  r[v1] = 1u;
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & 0xFFFFu) != 0) goto out;
  if ((r[s0] & 1u) != 0) {
    hw_cycles(ctx, 2);  // est: the branch and its slot
    if (hw_lw(ctx, r[s1] + kCount) == 0) goto out;
    hw_sh(ctx, kAudioTrack, 1u);
    r[a0] = hw_lw(ctx, r[s1] + kFirst, a0);
    r[a1] = kAudioTarget;
    hw_cycles(ctx, 4);  // est: the constant, the store, the target's halves
    HW_CALL(1, kStreamSectorToPosition);
    r[v0] = hw_lw(ctx, r[s1] + kFirst, v0);
    hw_sw(ctx, kAudioStartSector, r[v0]);
    hw_sw(ctx, kAudioEndSector, r[v0] + hw_lw(ctx, r[s1] + kCount));
    hw_sw(ctx, kAudioSector, r[v0]);
    hw_cycles(ctx, 4);  // est: the sum, the three stores
  } else {
    r[v1] = 1u;
    hw_cycles(ctx, 4);  // est: the two tests and their branches
    if ((r[s0] & 2u) == 0 || hw_lhu(ctx, kAudioTrack) == 0) goto out;
  }
  r[a0] = hw_lhu(ctx, kAudioVolume, a0);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(2, kAudioDriveVolume);
  hw_sh(ctx, kLoaderAudioMode, r[s0] & 7u);
  hw_sh(ctx, kAudioIsXa, 1u);
  hw_sb(ctx, kXaFilter, 1u);
  hw_sb(ctx, kXaFilter + 1u, hw_lbu(ctx, r[s1] + kChannel));
  hw_sh(ctx, kXaChannel, hw_lhu(ctx, r[s1] + kChannel));
  r[a0] = kSetFilter;
  r[a1] = kXaFilter;
  r[a2] = r[sp] + 16u;
  hw_cycles(ctx, 9);  // est: the mask, the constants, five stores, the arguments
  HW_CALL(3, kStreamCommandSyncCopy);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(4, kXaStartByKind);
  r[v1] = 0;
out:
  r[v0] = r[v1];
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// A stream over a whole file: channel 0, the entry's first sector, its whole sectors.
HW_GAME(80070D5C, kXaSnapshot, HW_NO_FLAGS, hw_call(kStartXaStream).with_args(2))
HW_BODY(func_80070D5C) {
  HW_BEGIN(func_80070D5C);
  hw_frame_open(ctx, kStartFrame);
  hw_sw(ctx, r[sp] + 16u + kChannel, 0);
  hw_sw(ctx, r[sp] + 16u + kFirst, hw_lw(ctx, r[a1] + kEntrySector));
  hw_sw(ctx, r[sp] + 16u + kCount, hw_lw(ctx, r[a1] + kEntrySize) >> 11);
  r[a0] &= 0xFFFFu;
  r[a1] = r[sp] + 16u;
  hw_cycles(ctx, 6);  // est: the three stores, the shift, the mask, the address
  HW_CALL(0, kStartXaStream);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_xa_audio_streams)
