// The movie player's state, set-up and control: the start (arguments
// reduced, the set-up, the first frame fetched), the set-up of the state
// record, the decoder table, the MDEC driver and the streaming core, and the
// loader's movie stream; the end and the abort; the volume fade-out over the
// last eight frames; the origin taken from the display layer; the queries.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the division by its
// helper where its result is read.
#include "generated/game/files_and_movies/movie_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_movie_player)

namespace {
using namespace game_symbols;
namespace ms = movie_state;

constexpr uint32_t M = kMovieState;
constexpr uint32_t kFileSize = 4;            // CdFileEntry: the size in bytes
constexpr uint32_t kBytesPerFrame = 10305;   // the file size's frames, less kFrameSlack
constexpr uint32_t kFrameSlack = 6, kFadeFrames = 8, kFadeStep = 16, kFullVolume = 128;
constexpr uint32_t kCurrentHalf = 64, kHalfX = 8, kHalfY = 10;  // DisplayBufferRecord

constexpr hw::Frame kStartFrame{40, {{ra, 32}}};
constexpr hw::Frame kSetupFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {ra, 48}}};
constexpr hw::Frame kFadeFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kPeekFrame{32, {{ra, 24}}};
}  // namespace

// Start: a1-a3 and the two stack halfwords reduced to 16 bits, the set-up
// called with them (its result not looked at), then the first frame fetched.
HW_GAME(80017C50, kMovieSetup, HW_NO_RESULT, hw_call(kMovieSetup), hw_call(kMovieFetchFrame).with_args(0))
HW_BODY(func_80017C50) {
  HW_BEGIN(func_80017C50);
  r[v0] = hw_lhu(ctx, r[sp] + 16u, v0);
  r[v1] = hw_lhu(ctx, r[sp] + 20u, v1);
  r[t0] = hw_lw(ctx, r[sp] + 24u, t0);
  hw_frame_open(ctx, kStartFrame);
  r[a1] &= 0xFFFFu;
  r[a2] &= 0xFFFFu;
  r[a3] &= 0xFFFFu;
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  hw_sw(ctx, r[sp] + 20u, r[v1]);
  hw_sw(ctx, r[sp] + 24u, r[t0]);
  hw_cycles(ctx, 7);  // est: the three masks, the three stores, the call's slot
  HW_CALL(0, kMovieSetup);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(1, kMovieFetchFrame);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Set-up: a0 the file entry, a1 the first frame, a2 the end frame (0: from
// the file size), a3 the x offset; the stack words 5-7 the y offset, the mode
// flags and the work area. The state record written in the documented order,
// then the decoder, the MDEC driver, the streaming core and the loader.
HW_GAME(80017C9C, kMovieFadeStep, HW_NO_FLAGS, hw_call(kMovieTakeOrigin).with_args(0),
        hw_call(kRunLevelBuildTable).with_args(1), hw_call(kMdecReset).with_args(1),
        hw_call(kMdecSetOutputCallback).with_args(1), hw_call(kStreamSetRing).with_args(2),
        hw_call(kStreamPrepare), hw_call(kAudioSetVolume).with_args(1), hw_call(kLoaderStartMovie).with_args(2))
HW_BODY(func_80017C9C) {
  HW_BEGIN(func_80017C9C);
  r[t0] = hw_lw(ctx, r[sp] + 16u, t0);  // y offset
  r[t1] = hw_lw(ctx, r[sp] + 20u, t1);  // mode flags
  r[t2] = hw_lw(ctx, r[sp] + 24u, t2);  // work area
  hw_frame_open(ctx, kSetupFrame);
  // The file entry, the two frame numbers, the mode and the two offsets wait
  // in s0-s5 across the origin's call.
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[t1];
  r[s4] = r[a3];
  r[s5] = r[t0];
  hw_sw(ctx, kMovieStatePtr, kMovieState);
  hw_sw(ctx, kMovieWorkBase, r[t2]);
  r[v0] = hw_lbu(ctx, kMovieSourceByte, v0);
  hw_sb(ctx, kMovieState + ms::kSourceCopy, r[v0]);
  hw_cycles(ctx, 12);  // est: the copies, the state's halves, three stores, the call's slot
  HW_CALL(0, kMovieTakeOrigin);
  hw_sb(ctx, M + ms::kRunning, 1u);
  hw_sh(ctx, M + ms::kModeFlags, r[s3]);
  r[v0] = hw_lhu(ctx, M + ms::kOriginX, v0);
  hw_sh(ctx, M + ms::kSliceX, r[v0]);
  r[v0] = hw_lhu(ctx, M + ms::kOriginY, v0);
  hw_sh(ctx, M + ms::kSliceY, r[v0]);
  hw_sh(ctx, M + ms::kSliceWidth, (r[s3] & 1u) != 0 ? 24u : 16u);
  hw_sb(ctx, M + ms::kDeep, r[s3] & 1u);
  hw_sh(ctx, M + ms::kSliceHeight, 16u);
  hw_sh(ctx, M + ms::kOffsetX, r[s4]);
  hw_sh(ctx, M + ms::kOffsetY, r[s5]);
  hw_sh(ctx, M + ms::kRunLevelIndex, 0);
  hw_sh(ctx, M + ms::kSliceIndex, 0);
  hw_sb(ctx, M + ms::kFrameDone, 0);
  hw_sb(ctx, M + ms::kFirstSlice, 1u);
  hw_sh(ctx, M + ms::kFirstFrame, r[s1]);
  hw_cycles(ctx, 18);  // est: the constants, the bit tests, twelve stores
  if (r[s2] == 0) {
    // From the file size: bytes / 10305 less 6, the low half kept.
    r[v0] = hw_lw(ctx, r[s0] + kFileSize, v0);
    hw_divu(ctx, r[v0], kBytesPerFrame);
    r[s2] = hw_mflo(ctx) - kFrameSlack;
    hw_cycles(ctx, 3);  // est: the constant, the subtraction, the branch
  }
  hw_sh(ctx, M + ms::kEndFrame, r[s2]);
  r[a0] = hw_lw(ctx, kMovieWorkBase, a0) + ms::kTable;
  hw_cycles(ctx, 3);  // est: the store, the sum, the call's slot
  HW_CALL(1, kRunLevelBuildTable);
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(2, kMdecReset);
  r[a0] = kMovieSliceDone;
  hw_cycles(ctx, 2);  // est: the callback's halves
  HW_CALL(3, kMdecSetOutputCallback);
  r[a0] = hw_lw(ctx, kMovieWorkBase, a0);
  r[a1] = ms::kRingSectors;
  hw_cycles(ctx, 1);  // est: the count in the call's slot
  HW_CALL(4, kStreamSetRing);
  r[a0] = r[s3];
  r[a1] = r[s1];
  r[a2] = 0xFFFFFFFFu;
  r[a3] = 0;
  hw_sw(ctx, r[sp] + 16u, 0);
  hw_cycles(ctx, 5);  // est: the four arguments and the stack word
  HW_CALL(5, kStreamPrepare);
  r[a0] = kFullVolume;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(6, kAudioSetVolume);
  hw_sh(ctx, M + ms::kVolume, kFullVolume);
  r[a0] = 0;
  r[a1] = r[s0];
  hw_cycles(ctx, 3);  // est: the store, the arguments
  HW_CALL(7, kLoaderStartMovie);
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Volume fade-out: the entry loads the state into a0.
HW_GAME(80017E44, kMovieFadeStepBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80017E44) {
  HW_BEGIN(func_80017E44);
  r[a0] = hw_lw(ctx, kMovieStatePtr, a0);
  HW_FALL_INTO(kMovieFadeStepBody);
  HW_END();
}

// From eight frames before the end the volume falls by 16 a frame, not below 0.
HW_GAME(80017E48, kMovieFrameStep, HW_PIECE, hw_call(kAudioSetVolume).with_args(1))
HW_BODY(func_80017E48) {
  HW_BEGIN(func_80017E48);
  r[v1] = hw_lw(ctx, r[a0] + ms::kHeader, v1);
  r[v1] = hw_lw(ctx, r[v1] + ms::kHeaderFrame, v1);
  r[v0] = hw_lhu(ctx, r[a0] + ms::kEndFrame, v0) - kFadeFrames;
  hw_cycles(ctx, 4);  // est: the subtraction, the compare, the branch and its slot
  if (r[v1] < r[v0]) {
    r[v0] = hw_lhu(ctx, r[a0] + ms::kVolume, v0);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  hw_frame_open(ctx, kFadeFrame);
  r[s0] = r[a0];
  r[v0] = hw_lhu(ctx, r[s0] + ms::kVolume, v0) - kFadeStep;
  if (static_cast<int16_t>(r[v0]) < 0) r[v0] = 0;
  hw_sh(ctx, r[s0] + ms::kVolume, r[v0]);
  r[a0] = hw_lhu(ctx, r[s0] + ms::kVolume, a0);
  hw_cycles(ctx, 6);  // est: the copy, the subtraction, the sign test and its branch, the store, the call's slot
  HW_CALL(0, kAudioSetVolume);
  r[v0] = hw_lhu(ctx, r[s0] + ms::kVolume, v0);
  hw_frame_close(ctx, kFadeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// End: the MDEC callback removed, the streaming core stopped, the loader's
// audio and stream stopped at once, the running flag cleared.
HW_GAME(80017FE8, kMovieAbort, HW_NO_RESULT, hw_call(kMdecSetOutputCallback).with_args(1),
        hw_call(kStreamStop).with_args(0), hw_call(kAudioStopNow).with_args(0))
HW_BODY(func_80017FE8) {
  HW_BEGIN(func_80017FE8);
  hw_frame_open(ctx, kFrame);
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(0, kMdecSetOutputCallback);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(1, kStreamStop);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(2, kAudioStopNow);
  r[v0] = hw_lw(ctx, kMovieStatePtr, v0);
  hw_sb(ctx, r[v0] + ms::kRunning, 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// Abort: the callback removed first, the streaming core stopped, the
// running flag cleared, then the audio faded out and the stream stopped.
HW_GAME(80018024, kMovieRunning, HW_NO_RESULT, hw_call(kMdecSetOutputCallback).with_args(1),
        hw_call(kStreamStop).with_args(0), hw_call(kAudioFadeOutStop).with_args(0))
HW_BODY(func_80018024) {
  HW_BEGIN(func_80018024);
  hw_frame_open(ctx, kFrame);
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(0, kMdecSetOutputCallback);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(1, kStreamStop);
  r[v0] = hw_lw(ctx, kMovieStatePtr, v0);
  hw_sb(ctx, r[v0] + ms::kRunning, 0);
  hw_cycles(ctx, 2);  // est: the store, the call's slot
  HW_CALL(2, kAudioFadeOutStop);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The running flag.
HW_GAME(80018058, kMovieTakeOrigin, HW_LEAF)
HW_BODY(func_80018058) {
  HW_BEGIN(func_80018058);
  r[v0] = hw_lw(ctx, kMovieStatePtr, v0);
  r[v0] = hw_lbu(ctx, r[v0] + ms::kRunning, v0);
  hw_cycles(ctx, 2);  // est: the base and the return
  HW_RETURN();
  HW_END();
}

// Origin: the display layer's current buffer half's VRAM x and y.
HW_GAME(8001806C, kMovieFrameComplete, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001806C) {
  HW_BEGIN(func_8001806C);
  r[v0] = hw_lw(ctx, kScreenPairPtr, v0);
  r[v0] = hw_lw(ctx, r[v0] + kCurrentHalf, v0);
  r[v1] = hw_lw(ctx, kMovieStatePtr, v1);
  r[a0] = hw_lhu(ctx, r[v0] + kHalfX, a0);
  hw_sh(ctx, r[v1] + ms::kOriginX, r[a0]);
  r[a0] = hw_lhu(ctx, r[v0] + kHalfY, a0);
  hw_sh(ctx, r[v1] + ms::kOriginY, r[a0]);
  hw_cycles(ctx, 4);  // est: the bases, the two stores (one in the return's slot)
  HW_RETURN();
  HW_END();
}

// The frame-complete flag.
HW_GAME(800180A0, kMovieSliceDone, HW_LEAF)
HW_BODY(func_800180A0) {
  HW_BEGIN(func_800180A0);
  r[v0] = hw_lw(ctx, kMovieStatePtr, v0);
  r[v0] = hw_lbu(ctx, r[v0] + ms::kFrameDone, v0);
  hw_cycles(ctx, 2);  // est: the base and the return
  HW_RETURN();
  HW_END();
}

// The streaming core's frame peek with a scratch word of its own; the low half.
HW_GAME(800182B4, kMovieFetchFrame, HW_NO_FLAGS, hw_call(kStreamPeekFrame).with_args(2))
HW_BODY(func_800182B4) {
  HW_BEGIN(func_800182B4);
  hw_frame_open(ctx, kPeekFrame);
  r[a1] = hw_lw(ctx, kMovieStatePtr, a1) + ms::kHeader;
  r[a0] = r[sp] + 16u;
  hw_cycles(ctx, 3);  // est: the sum, the scratch's address, the call's slot
  HW_CALL(0, kStreamPeekFrame);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kPeekFrame);
  hw_cycles(ctx, 2);  // est: the mask, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_movie_player)
