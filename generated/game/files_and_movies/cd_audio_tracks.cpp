// CD audio tracks through the drive: the start works out the track's range
// from the track table (or keeps the one set up before), sets the drive's
// volume and sends the seek or play by the start kind; the completion
// installs the report callback; the reports move the position on and end
// the track (repeat or stop) when it leaves its range, at the data's end or
// on an error.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_cd_audio_tracks)

namespace {
using namespace game_symbols;

constexpr uint32_t kAudioDriveMode = 0x05u, kSeekAudio = 0x16u, kPlay = 0x03u;
constexpr uint32_t kNoCallbackArg = 0xFFFFFFFFu;
constexpr uint32_t kStatusReady = 1, kStatusComplete = 2, kStatusDataEnd = 4, kStatusError = 5;
constexpr uint32_t kRelative = 0x80u;  // report byte +4: a position relative to the track
constexpr uint32_t kRepeat = 4u, kEarly = 5;

constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kKindFrame{32, {{ra, 24}}};
constexpr hw::Frame kStartFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// The report callback: a data end or an error ends the track; an absolute
// position is kept and ends the track outside [start - 5, end].
HW_GAME(80070714, kCdTrackStartByKind, HW_NO_RESULT, hw_call(kCdTrackEnd).with_args(0),
        hw_call(kStreamPositionToSector).with_args(1), hw_call(kCdTrackEnd).with_args(0))
HW_BODY(func_80070714) {
  HW_BEGIN(func_80070714);
  hw_frame_open(ctx, kKindFrame);
  r[a0] &= 0xFFu;
  hw_cycles(ctx, 3);  // est: the mask, the compares and their branches
  if (r[a0] == kStatusDataEnd || r[a0] == kStatusError) {
    HW_CALL(0, kCdTrackEnd);
  } else if (r[a0] == kStatusReady) {
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
    if ((hw_lbu(ctx, r[a1] + 4u) & kRelative) == 0) {
      r[a0] = r[a1] + 3u;
      hw_cycles(ctx, 1);  // est: the argument in the call's slot
      HW_CALL(1, kStreamPositionToSector);
      hw_sw(ctx, kAudioSector, r[v0]);
      r[v1] = hw_lw(ctx, kAudioStartSector, v1) - kEarly;
      r[a0] = hw_lw(ctx, kAudioEndSector, a0);
      hw_cycles(ctx, 6);  // est: the store, the subtraction, the two compares and their branches
      if (r[v0] < r[v1] || r[v0] > r[a0]) {
        HW_CALL(2, kCdTrackEnd);
      }
    }
  }
  hw_frame_close(ctx, kKindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Start by kind: the entry loads the flags (signed half) into v0.
HW_GAME(800707BC, kCdTrackStartByKindBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_800707BC) {
  HW_BEGIN(func_800707BC);
  r[v0] = hw_sext16(hw_lhu(ctx, kLoaderAudioMode, v0));
  HW_FALL_INTO(kCdTrackStartByKindBody);
  HW_END();
}

// Kind 1 seeks, 2 plays from where the head is, 3 plays from the target
// (the report callback off first); kind 0 stops.
HW_GAME(800707C0, kXaStartByKind, HW_NO_RESULT | HW_PIECE, hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamQueueAtPosition), hw_call(kCdStreamSetDataHook).with_args(1), hw_call(kStreamQueueCommand),
        hw_call(kCdStreamSetDataHook).with_args(1), hw_call(kStreamQueueAtPosition), hw_call(kAudioStop).with_args(0))
HW_BODY(func_800707C0) {
  HW_BEGIN(func_800707C0);
  hw_frame_open(ctx, kKindFrame);
  hw_sw(ctx, r[sp] + 20u, r[v0] & 3u);  // the kind waits in the frame across the calls
  hw_cycles(ctx, 4);  // est: the mask, the store, the compares
  if ((hw_lw(ctx, r[sp] + 20u) & 3u) == 1u) {
    r[a0] = 0;
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(0, kCdStreamSetDataHook);
    r[a0] = kAudioDriveMode;
    r[a1] = kAudioTarget;
    r[a2] = kSeekAudio;
    r[a3] = kCdTrackCommandDone;
    hw_sw(ctx, r[sp] + 16u, kNoCallbackArg);
    hw_cycles(ctx, 7);  // est: the arguments' halves, the store
    HW_CALL(1, kStreamQueueAtPosition);
  } else if (hw_lw(ctx, r[sp] + 20u) == 2u) {
    r[a0] = 0;
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(2, kCdStreamSetDataHook);
    r[a0] = kPlay;
    r[a1] = 0;
    r[a2] = kCdTrackCommandDone;
    r[a3] = kNoCallbackArg;
    hw_cycles(ctx, 5);  // est: the arguments' halves
    HW_CALL(3, kStreamQueueCommand);
  } else if (hw_lw(ctx, r[sp] + 20u) == 3u) {
    r[a0] = 0;
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(4, kCdStreamSetDataHook);
    r[a0] = kAudioDriveMode;
    r[a1] = kAudioTarget;
    r[a2] = kPlay;
    r[a3] = kCdTrackCommandDone;
    hw_sw(ctx, r[sp] + 16u, kNoCallbackArg);
    hw_cycles(ctx, 7);  // est: the arguments' halves, the store
    HW_CALL(5, kStreamQueueAtPosition);
  } else {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(6, kAudioStop);
  }
  hw_frame_close(ctx, kKindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Completion: a seek stops; a play from the head becomes kind 3 and, like
// a play from the target, installs the report callback.
HW_GAME(80070984, kXaCommandDone, HW_NO_RESULT, hw_call(kAudioStop).with_args(0),
        hw_call(kCdStreamSetDataHook).with_args(1))
HW_BODY(func_80070984) {
  HW_BEGIN(func_80070984);
  hw_frame_open(ctx, kFrame);
  r[v1] = hw_lhu(ctx, kLoaderAudioMode, v1);
  hw_cycles(ctx, 4);  // est: the masks, the compare and its branch
  if ((r[a0] & 0xFFu) == kStatusComplete) {
    r[v0] = r[v1] & 3u;
    hw_cycles(ctx, 3);  // est: the compares and their branches
    if (r[v0] == 1u) {
      HW_CALL(0, kAudioStop);
    } else if (r[v0] == 2u || r[v0] == 3u) {
      if (r[v0] == 2u) hw_sh(ctx, kLoaderAudioMode, r[v1] | 1u);
      r[a0] = kCdTrackReport;
      hw_cycles(ctx, 3);  // est: the or and store, the callback's halves
      HW_CALL(1, kCdStreamSetDataHook);
    }
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// End handling: the entry loads the flags (signed half) into v0.
HW_GAME(80070AA8, kCdTrackEndBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80070AA8) {
  HW_BEGIN(func_80070AA8);
  r[v0] = hw_sext16(hw_lhu(ctx, kLoaderAudioMode, v0));
  HW_FALL_INTO(kCdTrackEndBody);
  HW_END();
}

// With the repeat flag the start again, else the stop.
HW_GAME(80070AAC, kXaEnd, HW_NO_RESULT | HW_PIECE, hw_call(kCdTrackStartByKind).with_args(0),
        hw_call(kAudioStop).with_args(0))
HW_BODY(func_80070AAC) {
  HW_BEGIN(func_80070AAC);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  if ((r[v0] & kRepeat) != 0) {
    HW_CALL(0, kCdTrackStartByKind);
  } else {
    HW_CALL(1, kAudioStop);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Track start: refused while busy, for a track below 2 or past the count;
// flags bit 0 takes the range from the track table, bit 1 alone keeps the
// range set up before. s0 the flags, s1 the track.
HW_GAME(80070B2C, kStartXaStream, HW_NO_RESULT, hw_call(kLoaderBusy).with_args(0),
        hw_call(kStreamPositionToSector).with_args(1), hw_call(kStreamSectorToPosition).with_args(2),
        hw_call(kStreamPositionToSector).with_args(1), hw_call(kStreamPositionToSector).with_args(1),
        hw_call(kAudioDriveVolume).with_args(1), hw_call(kCdTrackStartByKind).with_args(0))
HW_BODY(func_80070B2C) {
  HW_BEGIN(func_80070B2C);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[s1] = r[a1] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the copies, the call's slot
  HW_CALL(0, kLoaderBusy);
  hw_cycles(ctx, 6);  // est: the mask, the three compares and their branches
  if ((r[v0] & 0xFFFFu) != 0 || r[s1] < 2u || hw_lhu(ctx, kLoaderTrackCount) < r[s1]) goto out;
  if ((r[s0] & 1u) != 0) {
    hw_sh(ctx, kAudioTrack, r[s1]);
    r[a0] = kTrackTable + 4u * r[s1];
    hw_cycles(ctx, 4);  // est: the store, the scaling, the sum, the call's slot
    HW_CALL(1, kStreamPositionToSector);
    r[a0] = r[v0] + hw_sext16(hw_lhu(ctx, kTrackStartAdjust));
    r[a1] = kAudioTarget;
    hw_cycles(ctx, 3);  // est: the sum, the target's halves
    HW_CALL(2, kStreamSectorToPosition);
    r[a0] = kTrackTable + 4u * r[s1];
    hw_cycles(ctx, 2);  // est: the scaling and sum
    HW_CALL(3, kStreamPositionToSector);
    r[v0] += hw_sext16(hw_lhu(ctx, kTrackStartAdjust));
    hw_sw(ctx, kAudioStartSector, r[v0]);
    r[a0] = kTrackTable + 4u * r[s1] + 4u;
    hw_cycles(ctx, 4);  // est: the sum, the store, the next entry's address
    HW_CALL(4, kStreamPositionToSector);
    hw_sw(ctx, kAudioEndSector, r[v0] + hw_sext16(hw_lhu(ctx, kTrackEndAdjust)));
    hw_sw(ctx, kAudioSector, hw_lw(ctx, kAudioStartSector));
    hw_cycles(ctx, 3);  // est: the sum, the two stores
  } else {
    hw_cycles(ctx, 4);  // est: the two tests and their branches
    if ((r[s0] & 2u) == 0 || hw_lhu(ctx, kAudioTrack) == 0) goto out;
  }
  r[a0] = hw_lhu(ctx, kAudioVolume, a0);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(5, kAudioDriveVolume);
  hw_sh(ctx, kLoaderAudioMode, r[s0] & 7u);
  hw_sh(ctx, kAudioIsXa, 0);
  hw_cycles(ctx, 3);  // est: the mask, the two stores
  HW_CALL(6, kCdTrackStartByKind);
out:
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_cd_audio_tracks)
