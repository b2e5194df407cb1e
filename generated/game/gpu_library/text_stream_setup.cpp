// The GPU library's text facility, set-up: the built-in 8 x 8 font and its
// colour table uploaded (and every stream closed), a stream opened in the
// next of the eight slots with its text and sprite packets allocated from the
// two pools, and the default stream chosen, which also points the library's
// print hook at the text-stream printer.
//
// Two arguments that would let a stream's storage overlap other memory are
// refused: a default index of 8 or more (there is no such slot, even when
// eight streams are open) leaves everything as it was, and a negative
// capacity counts as 0.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low.
#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/gpu_library/text_stream.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_text_stream_setup)

namespace {
using namespace text_stream;
constexpr uint32_t kFontColours = 0x8009E430u;
constexpr uint32_t kFontImage = 0x8009E630u;
constexpr uint32_t kAllocated = 0x8009EE30u;  // characters given to the open streams
constexpr uint32_t kTextPool = 0x800E1090u;
constexpr uint32_t kSpritePool = 0x800E1498u;
constexpr uint32_t kFontPage = 0x800E5498u;  // u16: the font's texture-page value
constexpr uint32_t kFontClut = 0x800E549Au;  // u16: the font's colour-table identifier
constexpr uint32_t kPoolCharacters = 1024;
constexpr uint32_t kFontWidth = 128, kFontHeight = 32, kClutBelow = 128;
constexpr uint32_t kWindowSide = 256;

constexpr hw::Frame kFontFrame{48, {{s0, 32}, {s1, 36}, {ra, 40}}};
constexpr hw::Frame kOpenFrame{72, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {s4, 48}, {s5, 52}, {s6, 56},
                                    {s7, 60}, {ra, 64}}};
constexpr uint32_t kWindowRect = 24;  // the open's texture-window rectangle on its frame

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// Default stream a0: a negative index, one above the open-stream count, or
// one with no slot changes nothing; an index equal to the count is taken.
HW_GAME(8007A710, kLoadTextFont, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8007A710) {
  HW_BEGIN(func_8007A710);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (s32(r[a0]) < 0) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, kTextStreamCount, v0);
  hw_cycles(ctx, 5);  // est: the upper half, the compare, its branch and delay slot, the slot test
  if (s32(r[v0]) < s32(r[a0]) || r[a0] >= kStreams) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  hw_sw(ctx, kTextStreamDefault, r[a0]);
  hw_sw(ctx, gpu_state::kPrintHook, kTextStreamPrintHook);
  hw_cycles(ctx, 6);  // est: the upper halves, the printer's halves, two stores, the return
  HW_RETURN();
  HW_END();
}

// Font at VRAM (a0, a1): the colour table below it at line y + 128, the
// 128 x 32 image of 4-bit texels, then no stream open and all eight records
// cleared. The allocation and the default index are left as they are.
HW_GAME(8007A750, kOpenTextStream, HW_NO_RESULT, hw_call(kLoadColourTable).with_args(3), hw_call(kLoadTexture),
        hw_call(kByteFill).with_args(3))
HW_BODY(func_8007A750) {
  HW_BEGIN(func_8007A750);
  hw_frame_open(ctx, kFontFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = kFontColours;
  r[a1] = r[s0];
  r[a2] = r[s1] + kClutBelow;
  hw_cycles(ctx, 7);  // est: the copies, the arguments, the call and its delay slot
  HW_CALL(0, kLoadColourTable);
  hw_sh(ctx, kFontClut, r[v0]);
  hw_sw(ctx, r[sp] + 16, r[s1]);
  hw_sw(ctx, r[sp] + 20, kFontWidth);
  hw_sw(ctx, r[sp] + 24, kFontHeight);
  r[a0] = kFontImage;
  r[a1] = 0;
  r[a2] = 0;
  r[a3] = r[s0];
  hw_cycles(ctx, 13);  // est: the upper half, four stores, the constants, the arguments, the call
  HW_CALL(1, kLoadTexture);
  hw_sh(ctx, kFontPage, r[v0]);
  hw_sw(ctx, kTextStreamCount, 0);
  r[a0] = kTable;
  r[a1] = 0;
  r[a2] = kStreams * kRecordSize;
  hw_cycles(ctx, 9);  // est: the upper halves, two stores, the arguments, the call and its delay slot
  HW_CALL(2, kByteFill);
  hw_frame_close(ctx, kFontFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Open: a0 x, a1 y, a2 width (0: lines never wrap), a3 height; the caller's
// fifth word the background (0 none, 2 semi-transparent, else opaque), its
// sixth the capacity in characters (cut to what is left of the pools).
// Returns the stream's index, or -1 when eight are open (nothing written).
HW_GAME(8007A7F0, kDrawTextStream, HW_NO_FLAGS, hw_call(kBuildDrawModePacket), hw_call(kInitRectPacket).with_args(1),
        hw_call(kSetSemiTransparent).with_args(2), hw_call(kInitSpritePacket).with_args(1))
HW_BODY(func_8007A7F0) {
  HW_BEGIN(func_8007A7F0);
  hw_frame_open(ctx, kOpenFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  hw_cycles(ctx, 5);  // est: the copies, the upper half
  r[s5] = hw_lw(ctx, kTextStreamCount, s5);
  hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
  if (s32(r[s5]) >= static_cast<int32_t>(kStreams)) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
    goto done;
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s5] == 0) {
    hw_sw(ctx, kAllocated, 0);
    hw_cycles(ctx, 2);  // est: the upper half, the store
  }
  r[s4] = record(r[s5]);
  hw_sw(ctx, r[s4] + kNoWrap, r[s2] == 0 ? 1u : 0u);
  r[s6] = hw_lw(ctx, r[sp] + kOpenFrame.size + 20, s6);
  r[s7] = hw_lw(ctx, kAllocated, s7);
  if (s32(r[s6]) < 0) r[s6] = 0;
  if (s32(r[s6]) > s32(kPoolCharacters - r[s7])) r[s6] = kPoolCharacters - r[s7];
  hw_cycles(ctx, 16);  // est: the record's multiply by shifts and adds, the flag, the store, the tests and the cut
  hw_sh(ctx, r[sp] + kWindowRect + game_rect::kX, 0);
  hw_sh(ctx, r[sp] + kWindowRect + game_rect::kY, 0);
  hw_sh(ctx, r[sp] + kWindowRect + game_rect::kW, kWindowSide);
  hw_sh(ctx, r[sp] + kWindowRect + game_rect::kH, kWindowSide);
  hw_sw(ctx, r[sp] + 16, r[sp] + kWindowRect);
  r[a0] = r[s4] + kModePacket;
  r[a1] = 0;
  r[a2] = 0;
  r[a3] = hw_lhu(ctx, kFontPage, a3);
  hw_cycles(ctx, 11);  // est: the constant, five stores, the pointer, the arguments, the call and its delay slot
  HW_CALL(0, kBuildDrawModePacket);
  r[v0] = hw_lw(ctx, r[sp] + kOpenFrame.size + 16, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[a0] = r[s4];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kInitRectPacket);
    hw_sb(ctx, r[s4] + 4, 0);
    hw_sb(ctx, r[s4] + 5, 0);
    hw_sb(ctx, r[s4] + 6, 0);
    r[a1] = hw_lw(ctx, r[sp] + kOpenFrame.size + 16, a1) == 2 ? 1u : 0u;
    r[a0] = r[s4];
    hw_cycles(ctx, 8);  // est: three stores, the compare and its flag, the argument, the call and its delay slot
    HW_CALL(2, kSetSemiTransparent);
  }
  hw_sh(ctx, r[s4] + kX, r[s0]);
  hw_sh(ctx, r[s4] + kY, r[s1]);
  hw_sh(ctx, r[s4] + kWidth, r[s2]);
  hw_sh(ctx, r[s4] + kHeight, r[s3]);
  r[s0] = kSpritePool + kSpriteSize * r[s7];
  hw_sw(ctx, r[s4] + kText, kTextPool + r[s7] + r[s5]);
  hw_sw(ctx, r[s4] + kCapacity, r[s6]);
  hw_sw(ctx, r[s4] + kSprites, r[s0]);
  hw_sw(ctx, r[s4] + kLength, 0);
  hw_sb(ctx, kTextPool + r[s7] + r[s5], 0);
  r[s1] = r[s6];
  hw_cycles(ctx, 16);  // est: four stores, the pool's halves and sums, the shift, five stores, the count's test
  while (s32(r[s1]) > 0) {
    r[a0] = r[s0];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(3, kInitSpritePacket);
    hw_sh(ctx, r[s0] + kSpriteClut, hw_lhu(ctx, kFontClut, v0));
    r[s0] += kSpriteSize;
    r[s1] -= 1;
    hw_cycles(ctx, 5);  // est: the upper half, the store, the pointer, the count, the branch
  }
  r[v0] = r[s5];
  hw_sw(ctx, kTextStreamCount, r[s5] + 1);
  hw_sw(ctx, kAllocated, r[s7] + r[s6]);
  hw_cycles(ctx, 6);  // est: the result, the upper halves, two sums, two stores
done:
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_text_stream_setup)
