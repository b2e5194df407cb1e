// The library's default drawing and display environments for a VRAM
// rectangle: the drawing record draws into the rectangle with its origin at
// the rectangle's corner (drawing into the displayed area only when the
// height fits one field of the video mode); the display record shows it with
// the whole standard output window. Neither reads the record first, and the
// drawing record's packet area is left alone.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low.
#include "generated/game/gpu_library/disp_env.h"
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_default_environments)

namespace {
constexpr hw::Frame kDrawFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr uint32_t kDefaultModeBits = 10;  // texture page at x 640, y 0, 4-bit texels
constexpr int32_t kFieldLines = 256, kFieldLinesPal = 288;
}  // namespace

// Drawing environment: a0 record, a1 x, a2 y, a3 w, the caller's fifth word h.
HW_GAME(8007E200, 0x8007E200u + 4 * 45,  // the entry + 4 x 45 instructions
        HW_NO_FLAGS, hw_call(kGetVideoMode).with_args(0))
HW_BODY(func_8007E200) {
  HW_BEGIN(func_8007E200);
  hw_frame_open(ctx, kDrawFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  hw_cycles(ctx, 6);  // est: the copies, the call and its delay slot
  HW_CALL(0, kGetVideoMode);
  r[v1] = hw_lw(ctx, r[sp] + kDrawFrame.size + 16, v1);
  hw_sh(ctx, r[s0] + draw_env::kAreaX, r[s1]);
  hw_sh(ctx, r[s0] + draw_env::kAreaY, r[s2]);
  hw_sh(ctx, r[s0] + draw_env::kAreaW, r[s3]);
  hw_sh(ctx, r[s0] + draw_env::kTextureWindow + 0, 0);
  hw_sh(ctx, r[s0] + draw_env::kTextureWindow + 2, 0);
  hw_sh(ctx, r[s0] + draw_env::kTextureWindow + 4, 0);
  hw_sh(ctx, r[s0] + draw_env::kTextureWindow + 6, 0);
  hw_sb(ctx, r[s0] + draw_env::kClearRed, 0);
  hw_sb(ctx, r[s0] + draw_env::kClearGreen, 0);
  hw_sb(ctx, r[s0] + draw_env::kClearBlue, 0);
  hw_sb(ctx, r[s0] + draw_env::kDither, 1);
  hw_sh(ctx, r[s0] + draw_env::kAreaH, r[v1]);
  hw_cycles(ctx, 14);  // est: twelve stores, the constant 1, the limit's choice
  const int32_t limit = r[v0] == 0 ? kFieldLines : kFieldLinesPal;
  r[v0] = static_cast<int32_t>(r[v1]) <= limit ? 1u : 0u;
  hw_sb(ctx, r[s0] + draw_env::kDisplayDraw, r[v0]);
  hw_sh(ctx, r[s0] + draw_env::kOffsetX, r[s1]);
  hw_sh(ctx, r[s0] + draw_env::kOffsetY, r[s2]);
  hw_sh(ctx, r[s0] + draw_env::kModeBits, kDefaultModeBits);
  hw_sb(ctx, r[s0] + draw_env::kClear, 0);
  r[v0] = r[s0];
  hw_cycles(ctx, 10);  // est: the compare, the flip, five stores, the constant, the result
  hw_frame_close(ctx, kDrawFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Display environment: a0 record, a1 x, a2 y, a3 w, the caller's fifth word h.
HW_GAME(8007E2C0, 0x8007E2C0u + 4 * 15, HW_LEAF)  // the entry + 4 x 15 instructions
HW_BODY(func_8007E2C0) {
  HW_BEGIN(func_8007E2C0);
  r[v1] = hw_lw(ctx, r[sp] + 16, v1);
  hw_sh(ctx, r[a0] + disp_env::kAreaX, r[a1]);
  hw_sh(ctx, r[a0] + disp_env::kAreaY, r[a2]);
  hw_sh(ctx, r[a0] + disp_env::kAreaW, r[a3]);
  hw_sh(ctx, r[a0] + disp_env::kOutputX, 0);
  hw_sh(ctx, r[a0] + disp_env::kOutputY, 0);
  hw_sh(ctx, r[a0] + disp_env::kOutputW, 0);
  hw_sh(ctx, r[a0] + disp_env::kOutputH, 0);
  hw_sb(ctx, r[a0] + disp_env::kInterlace, 0);
  hw_sb(ctx, r[a0] + disp_env::kColour24, 0);
  hw_sb(ctx, r[a0] + disp_env::kVideoMode, 0);
  hw_sb(ctx, r[a0] + disp_env::kSpare, 0);
  hw_sh(ctx, r[a0] + disp_env::kAreaH, r[v1]);
  r[v0] = r[a0];
  hw_cycles(ctx, 14);  // est: twelve stores, the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_default_environments)
