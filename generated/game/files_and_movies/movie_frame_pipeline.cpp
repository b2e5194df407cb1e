// The movie frame pipeline: the per-frame step starts the MDEC on the ready
// run-level buffer and its first slice, decodes the next frame's bitstream
// meanwhile, waits for the frame's last slice and steps the volume fade; the
// frame fetch takes the next frame from the streaming core's ring and
// decodes it into the other run-level buffer; the MDEC output callback
// chains the slice transfers through four slice buffers and queues each
// finished slice's upload into VRAM.
//
// A frame whose run-level data is longer than its 13,312-word buffer is
// reported by the debug message and then dropped: its bitstream is not
// decoded (the decode would write past the buffer), its sectors are given
// back all the same.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the division by its
// helper where its result is read.
#include "generated/game/files_and_movies/movie_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_movie_frame_pipeline)

namespace {
using namespace game_symbols;
namespace ms = movie_state;

constexpr uint32_t kOversizeFormat = 0x800106F4u;  // the debug message's format string (image data)
constexpr uint32_t kDeepDecode = 3, kShallowDecode = 2;

constexpr hw::Frame kStepFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kFetchFrame{32, {{s0, 20}, {ra, 24}}};
constexpr hw::Frame kSliceFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};

// The slice transfer of the state at `m` into slice buffer `index`: a0 the
// buffer, a1 the words.
inline void slice_arguments(CPUState* ctx, uint32_t m, uint32_t index) {
  uint32_t* const r = ctx->gpr;
  r[a0] = ms::slice(hw_lw(ctx, kMovieWorkBase, a0), index);
  r[v0] = hw_lhu(ctx, m + ms::kSliceWidth, v0);
  r[v1] = hw_lhu(ctx, m + ms::kSliceHeight, v1);
  r[a1] = ms::slice_words(r[v0], r[v1]);
  hw_cycles(ctx, 10);  // est: the scalings, the sums, the row count's division by shifts, the product, the halving
}
}  // namespace

// The per-frame step: the entry loads the state into v0.
HW_GAME(80017EB4, kMovieFrameStepBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80017EB4) {
  HW_BEGIN(func_80017EB4);
  r[v0] = hw_lw(ctx, kMovieStatePtr, v0);
  HW_FALL_INTO(kMovieFrameStepBody);
  HW_END();
}

// One frame shown and the next fetched; v0 = the running flag after it.
HW_GAME(80017EB8, kMovieEnd, HW_PIECE, hw_call(kMovieTakeOrigin).with_args(0), hw_call(kMdecDecodeIn).with_args(2),
        hw_call(kMdecDecodeOut).with_args(2), hw_call(kMovieFetchFrame).with_args(0),
        hw_call(kMovieFrameComplete).with_args(0), hw_call(kMovieFadeStep).with_args(0),
        hw_call(kMovieEnd).with_args(0))
HW_BODY(func_80017EB8) {
  HW_BEGIN(func_80017EB8);
  r[v1] = hw_lbu(ctx, r[v0] + ms::kRunning, v1);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the return and the result in its slot
    HW_RETURN();
  }
  hw_frame_open(ctx, kStepFrame);
  r[s0] = r[v0];
  hw_cycles(ctx, 2);  // est: the copy, the call's slot
  HW_CALL(0, kMovieTakeOrigin);
  r[v0] = hw_lhu(ctx, r[s0] + ms::kRunLevelIndex, v0);
  r[a0] = ms::run_level(hw_lw(ctx, kMovieWorkBase, a0), r[v0]);
  r[a1] = hw_lbu(ctx, r[s0] + ms::kDeep, a1) != 0 ? kDeepDecode : kShallowDecode;
  hw_cycles(ctx, 6);  // est: the scaling, the sums, the test, the mode, the call's slot
  HW_CALL(1, kMdecDecodeIn);
  r[v0] = hw_lhu(ctx, r[s0] + ms::kSliceIndex, v0);
  slice_arguments(ctx, r[s0], r[v0]);
  HW_CALL(2, kMdecDecodeOut);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(3, kMovieFetchFrame);
  do {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(4, kMovieFrameComplete);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  } while ((r[v0] & 0xFFFFu) == 0);
  hw_sb(ctx, r[s0] + ms::kFrameDone, 0);
  hw_cycles(ctx, 2);  // est: the store, the call's slot
  HW_CALL(5, kMovieFadeStep);
  r[v0] = hw_lw(ctx, r[s0] + ms::kHeader, v0);
  r[v0] = hw_lw(ctx, r[v0] + ms::kHeaderFrame, v0);
  r[v1] = hw_lhu(ctx, r[s0] + ms::kEndFrame, v1);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[v0] >= r[v1]) {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(6, kMovieEnd);
  }
  r[v0] = hw_lbu(ctx, r[s0] + ms::kRunning, v0);
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// MDEC output complete: the deferred sector work of a 24-bit movie, the next
// slice buffer, the slice's rectangle, the slice x advanced (the second
// slice only by the remainder of a width that is no multiple of the slice),
// the next transfer or the frame's end, the upload of the slice received.
HW_GAME(800180B4, kMoviePeekFrame, HW_NO_RESULT, hw_call(kStreamSectorWriter).with_args(0),
        hw_call(kMdecDecodeOut).with_args(2), hw_call(kLoadImage).with_args(2))
HW_BODY(func_800180B4) {
  HW_BEGIN(func_800180B4);
  hw_frame_open(ctx, kSliceFrame);
  r[s0] = hw_lw(ctx, kMovieStatePtr, s0);
  r[v0] = hw_lbu(ctx, r[s0] + ms::kDeep, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] != 0 && hw_lw(ctx, kStreamDeferredSector) != 0) {
    hw_cycles(ctx, 3);  // est: the base, the branch, the call's slot
    HW_CALL(0, kStreamSectorWriter);
    hw_sw(ctx, kStreamDeferredSector, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[s1] = hw_lhu(ctx, r[s0] + ms::kSliceIndex, s1);
  hw_sh(ctx, r[s0] + ms::kSliceIndex, (r[s1] + 1u) & 3u);
  hw_sw(ctx, r[sp] + 16u, hw_lw(ctx, r[s0] + ms::kSliceX));
  hw_sw(ctx, r[sp] + 20u, hw_lw(ctx, r[s0] + ms::kSliceWidth));
  r[v0] = hw_lhu(ctx, r[s0] + ms::kSliceX, v0);
  r[v1] = hw_lhu(ctx, r[s0] + ms::kSliceWidth, v1);
  r[a0] = hw_lbu(ctx, r[s0] + ms::kFirstSlice, a0);
  r[a2] = 0;  // the first-slice flag to clear
  hw_cycles(ctx, 8);  // est: the sum, the mask, the stores, the flag, the test and its branch
  if (r[a0] != 0) {
    r[a1] = hw_lhu(ctx, r[s0] + ms::kFrameWidth, a1);
    hw_div(ctx, hw_sext16(r[a1]), hw_sext16(r[v1]));
    r[a1] = hw_mfhi(ctx);
    hw_cycles(ctx, 3);  // est: the mask, the test and its branch
    if ((r[a1] & 0xFFFFu) != 0) {
      r[v1] = r[a1];
      r[a2] = 1u;
    }
  }
  hw_sh(ctx, r[s0] + ms::kSliceX, r[v0] + r[v1]);
  if (r[a2] != 0) hw_sb(ctx, r[s0] + ms::kFirstSlice, 0);
  r[v0] = hw_lh(ctx, r[s0] + ms::kSliceX, v0);
  r[v1] = hw_lh(ctx, r[s0] + ms::kOriginX, v1) + hw_lh(ctx, r[s0] + ms::kFrameWidth);
  hw_cycles(ctx, 5);  // est: the sum, the store, the sum, the compare and its branch
  if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[v1])) {
    r[v0] = hw_lhu(ctx, r[s0] + ms::kSliceIndex, v0);
    slice_arguments(ctx, r[s0], r[v0]);
    HW_CALL(1, kMdecDecodeOut);
  } else {
    hw_sb(ctx, r[s0] + ms::kFrameDone, 1u);
    hw_sb(ctx, r[s0] + ms::kFirstSlice, 1u);
    hw_sh(ctx, r[s0] + ms::kSliceX, hw_lhu(ctx, r[s0] + ms::kOriginX));
    hw_sh(ctx, r[s0] + ms::kSliceY, hw_lhu(ctx, r[s0] + ms::kOriginY));
    hw_cycles(ctx, 5);  // est: the constant, four stores
  }
  hw_sh(ctx, r[sp] + 16u, hw_lhu(ctx, r[sp] + 16u) + hw_lhu(ctx, r[s0] + ms::kOffsetX));
  hw_sh(ctx, r[sp] + 18u, hw_lhu(ctx, r[sp] + 18u) + hw_lhu(ctx, r[s0] + ms::kOffsetY));
  r[a0] = r[sp] + 16u;
  r[a1] = ms::slice(hw_lw(ctx, kMovieWorkBase, a1), r[s1]);
  hw_cycles(ctx, 7);  // est: the two sums, the two stores, the rectangle's address, the scaling and sum
  HW_CALL(2, kLoadImage);
  hw_frame_close(ctx, kSliceFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Frame fetch: the next frame taken from the ring (until the core has one),
// its size into the state, the other run-level buffer chosen, its bitstream
// decoded there (not when it is too long for the buffer), its sectors given
// back. d, the frame's data, waits at sp+16.
HW_GAME(800182DC, kFrontEndInit, HW_NO_RESULT, hw_call(kStreamTakeFrame).with_args(2),
        hw_call(kRunLevelFrameSize).with_args(1), hw_call(kRunLevelFrameSize).with_args(1),
        hw_call(kGameFormattedPrint).with_args(2), hw_call(kRunLevelDecode).with_args(3),
        hw_call(kStreamReleaseFrame).with_args(1))
HW_BODY(func_800182DC) {
  HW_BEGIN(func_800182DC);
  hw_frame_open(ctx, kFetchFrame);
  r[s0] = hw_lw(ctx, kMovieStatePtr, s0);
  hw_cycles(ctx, 1);  // est: the base
  do {
    r[a0] = r[sp] + 16u;
    r[a1] = r[s0] + ms::kHeader;
    hw_cycles(ctx, 2);  // est: the two addresses (one in the call's slot)
    HW_CALL(0, kStreamTakeFrame);
    hw_cycles(ctx, 2);  // est: the branch and its slot
  } while (r[v0] != 0);
  r[v1] = hw_lw(ctx, r[s0] + ms::kHeader, v1);
  r[v0] = hw_lhu(ctx, r[v1] + ms::kHeaderWidth, v0);
  if (hw_lbu(ctx, r[s0] + ms::kDeep) != 0) r[v0] = (r[v0] * 3u) >> 1;
  hw_sh(ctx, r[s0] + ms::kFrameWidth, r[v0]);
  r[a0] = hw_lhu(ctx, r[v1] + ms::kHeaderHeight, a0);
  r[v0] = hw_lhu(ctx, r[s0] + ms::kRunLevelIndex, v0);
  hw_sh(ctx, r[s0] + ms::kRunLevelIndex, r[v0] == 0 ? 1u : 0u);
  hw_sh(ctx, r[s0] + ms::kSliceHeight, r[a0]);
  hw_sh(ctx, r[s0] + ms::kFrameHeight, r[a0]);
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  hw_cycles(ctx, 12);  // est: the test, the times three by shift and sum, the shift, the compare, four stores, the call's slot
  HW_CALL(1, kRunLevelFrameSize);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (static_cast<int32_t>(r[v0]) > static_cast<int32_t>(ms::kRunLevelWords)) {
    r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(2, kRunLevelFrameSize);
    r[a1] = r[v0];
    r[a0] = kOversizeFormat;
    hw_cycles(ctx, 3);  // est: the format's halves, the count in the call's slot
    HW_CALL(3, kGameFormattedPrint);
  } else {
    r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
    r[v0] = hw_lhu(ctx, r[s0] + ms::kRunLevelIndex, v0);
    r[v1] = hw_lw(ctx, kMovieWorkBase, v1);
    r[a1] = ms::run_level(r[v1], r[v0]);
    r[a2] = r[v1] + ms::kTable;
    hw_cycles(ctx, 6);  // est: the scaling, the sums, the table's address, the call's slot
    HW_CALL(4, kRunLevelDecode);
  }
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(5, kStreamReleaseFrame);
  hw_frame_close(ctx, kFetchFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_movie_frame_pipeline)
