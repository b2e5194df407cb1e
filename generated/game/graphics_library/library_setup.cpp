// The extended graphics library's set-up and display mode: the set-up (GPU
// reset, both environment records filled and put, the 3D set-up, the
// buffer index, the screen size, the drawing area and offset), the reset
// and environments step on its own, the display mode change that rewrites
// only the records' mode fields, and the screen-size step that rebuilds the
// library's default matrices, its origin copies and centre, the fill
// packets' headers, the base drawing area and the coordinate stamp.
//
// Arguments of the first three: a0 width, a1 height, a2 flags (bit 0
// interlace, bit 2 the offset mode, bits 4-5 = 3 the lighter GPU reset),
// a3 the dither flag, the caller's first stack word the 24-bit colour flag;
// each is taken as its low 16 bits.
//
// Timing basis: the described steps and the routines' lengths (29, 71, 26
// and 136 words), estimated per stretch; loads timed by their helpers, the
// aspect's division and multiplication by their helpers.
#include "generated/game/gpu_library/disp_env.h"
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/graphics_library/buffer_fill_packet.h"
#include "generated/game/graphics_library/geom_matrix.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_library_setup)

namespace {
constexpr uint32_t kAspectMatrix = 0x800E6E78u;  // aspect_matrix
constexpr uint32_t kResetLight = 3, kResetFull = 0;
constexpr uint32_t kInterlace = 0x1, kOffsetModeBit = 0x4;
constexpr uint32_t kPalVideo = 1, kPalOffsetY = 24;
constexpr uint32_t kThirdMultiplier = 0x55555556u;
// Set-up: the fifth argument passed on at sp+16; width and height kept.
constexpr hw::Frame kSetUpFrame{32, {{s0, 20}, {s1, 24}, {ra, 28}}};
constexpr uint32_t kSetUpColour = 32 + 16;
// Reset and environments: all five arguments kept across the calls.
constexpr hw::Frame kResetFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
constexpr uint32_t kResetColour = 40 + 16;
constexpr hw::Frame kModeFrame{24, {{ra, 16}}};
constexpr uint32_t kModeColour = 24 + 16;
}  // namespace

HW_GAME(8007E6E0, kGraphicsSetUp + 116, HW_NO_RESULT,  // the entry + 116 bytes
        hw_call(kGraphicsResetEnvironments), hw_call(kSetUp3d).with_args(0), hw_call(kGraphicsScreenSize).with_args(2),
        hw_call(kApplyBufferDrawArea).with_args(0), hw_call(kApplyDrawOffset).with_args(0))
HW_BODY(func_8007E6E0) {
  HW_BEGIN(func_8007E6E0);
  hw_frame_open(ctx, kSetUpFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[s1] = r[a1] & 0xFFFFu;
  r[a2] &= 0xFFFFu;
  r[a3] &= 0xFFFFu;
  hw_cycles(ctx, 4);  // est: the four masks
  r[v0] = hw_lw(ctx, r[sp] + kSetUpColour, v0) & 0xFFFFu;
  hw_sw(ctx, r[sp] + 16, r[v0]);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 6);  // est: the mask, the store, two copies, the call and its delay slot
  HW_CALL(0, kGraphicsResetEnvironments);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kSetUp3d);
  hw_sh(ctx, kBufferIndex, 0);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 6);  // est: the address half, the store, two copies, the call and its delay slot
  HW_CALL(2, kGraphicsScreenSize);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kApplyBufferDrawArea);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(4, kApplyDrawOffset);
  hw_frame_close(ctx, kSetUpFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// v0 = what the display-environment put returns.
HW_GAME(8007E754, kGraphicsResetEnvironments + 284, HW_NO_FLAGS,  // the entry + 284 bytes
        hw_call(kGpuReset).with_args(1), hw_call(kPutDrawEnv).with_args(1), hw_call(kGetVideoMode).with_args(0),
        hw_call(kPutDispEnv).with_args(1))
HW_BODY(func_8007E754) {
  HW_BEGIN(func_8007E754);
  hw_frame_open(ctx, kResetFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[s1] = r[a1] & 0xFFFFu;
  r[s2] = r[a2] & 0xFFFFu;
  r[s3] = r[a3] & 0xFFFFu;
  hw_cycles(ctx, 4);  // est: the four masks
  r[s4] = hw_lw(ctx, r[sp] + kResetColour, s4) & 0xFFFFu;
  r[v0] = (r[s2] >> 4) & 3;
  r[a0] = r[v0] == 3 ? kResetLight : kResetFull;
  hw_cycles(ctx, 8);  // est: the mask, the shift and mask, the compare, its branch, the mode, the call and its delay slot
  HW_CALL(0, kGpuReset);
  // Drawing environment: offset, texture window and page cleared, the
  // dither flag; clip rectangle and clear colour as they are.
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kOffsetY, 0);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kOffsetX, 0);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kTextureWindow + 6, 0);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kTextureWindow + 4, 0);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kTextureWindow + 2, 0);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kTextureWindow, 0);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kModeBits, 0);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kDither, r[s3]);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kDisplayDraw, 0);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClear, 0);
  r[a0] = kGraphicsDrawEnv;
  hw_cycles(ctx, 14);  // est: the address halves, ten stores, the call and its delay slot
  HW_CALL(1, kPutDrawEnv);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kAreaX, 0);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kAreaY, 0);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kAreaW, r[s0]);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kAreaH, r[s1]);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kOutputX, 0);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kOutputY, 0);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kOutputW, 0);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kOutputH, 0);  // in the call's delay slot
  hw_cycles(ctx, 11);  // est: the address halves, eight stores, the call
  HW_CALL(2, kGetVideoMode);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == kPalVideo) {
    hw_sh(ctx, kGraphicsDispEnv + disp_env::kOutputY, kPalOffsetY);
    hw_sb(ctx, kGraphicsDispEnv + disp_env::kVideoMode, 1);
    hw_cycles(ctx, 4);  // est: two constants, two stores
  }
  hw_sb(ctx, kGraphicsDispEnv + disp_env::kInterlace, r[s2] & kInterlace);
  hw_sh(ctx, kOffsetMode, r[s2] & kOffsetModeBit);
  hw_sb(ctx, kGraphicsDispEnv + disp_env::kColour24, r[s4]);
  r[a0] = kGraphicsDispEnv;
  hw_cycles(ctx, 9);  // est: two masks, the address halves, three stores, the call and its delay slot
  HW_CALL(3, kPutDispEnv);
  hw_frame_close(ctx, kResetFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The mode change: no reset, nothing put; v0 = the screen-size step's 1.
HW_GAME(8007E870, kGraphicsDisplayMode + 104, HW_NO_FLAGS,  // the entry + 104 bytes
        hw_call(kGraphicsScreenSize).with_args(2))
HW_BODY(func_8007E870) {
  HW_BEGIN(func_8007E870);
  hw_frame_open(ctx, kModeFrame);
  r[a0] &= 0xFFFFu;
  r[a1] &= 0xFFFFu;
  r[a2] &= 0xFFFFu;
  r[a3] &= 0xFFFFu;
  hw_cycles(ctx, 4);  // est: the four masks
  r[v0] = hw_lw(ctx, r[sp] + kModeColour, v0) & 0xFFFFu;
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kModeBits, 0);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kDither, r[a3]);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kDisplayDraw, 0);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClear, 0);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kAreaW, r[a0]);
  hw_sh(ctx, kGraphicsDispEnv + disp_env::kAreaH, r[a1]);
  hw_sb(ctx, kGraphicsDispEnv + disp_env::kInterlace, r[a2] & kInterlace);
  hw_sh(ctx, kOffsetMode, r[a2] & kOffsetModeBit);
  hw_sb(ctx, kGraphicsDispEnv + disp_env::kColour24, r[v0]);
  hw_cycles(ctx, 16);  // est: the mask, the address halves, two masks, nine stores, the call and its delay slot
  HW_CALL(0, kGraphicsScreenSize);
  hw_frame_close(ctx, kModeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Screen size w, h (low 16 bits); v0 = 1.
HW_GAME(8007E8D8, kGraphicsScreenSize + 544, HW_LEAF)  // the entry + 544 bytes
HW_BODY(func_8007E8D8) {
  HW_BEGIN(func_8007E8D8);
  r[a0] &= 0xFFFFu;
  r[a1] &= 0xFFFFu;
  hw_sw(ctx, kGraphicsScreenWidth, r[a0]);
  hw_sw(ctx, kGraphicsScreenHeight, r[a1]);
  hw_cycles(ctx, 5);  // est: two masks, the address half, two stores
  r[v1] = hw_lw(ctx, kGraphicsScreenWidth, v1);
  r[v0] = hw_lw(ctx, kGraphicsScreenHeight, v0);
  r[v0] <<= 14;
  // The divide's checks (a zero divisor, the most negative quotient) trap
  // into nothing: a width of 0 leaves the CPU's -1.
  hw_div(ctx, r[v0], r[v1]);
  hw_cycles(ctx, 7);  // est: the shift, the divide, the checks' branches and their constants
  // rotation_template: the identity, its pad halfword left alone.
  constexpr uint32_t T = kRotationTemplate;
  for (uint32_t at : {geom_matrix::entry(0, 1), geom_matrix::entry(0, 2), geom_matrix::entry(1, 0),
                      geom_matrix::entry(1, 2), geom_matrix::entry(2, 0), geom_matrix::entry(2, 1)})
    hw_sh(ctx, T + at, 0);
  for (uint32_t k = 0; k < 3; k++) hw_sw(ctx, T + geom_matrix::kTranslation + 4 * k, 0);
  for (uint32_t d = 0; d < 3; d++) hw_sh(ctx, T + geom_matrix::entry(d, d), geom_matrix::kOne);
  hw_cycles(ctx, 14);  // est: the address halves, the constant, twelve stores
  geom_matrix::copy(ctx, T, kAspectMatrix, t0);
  geom_matrix::copy(ctx, T, kLightDirectionMatrix, t0);
  hw_sh(ctx, kLightDirectionMatrix + geom_matrix::entry(2, 2), 0);
  hw_sh(ctx, kLightDirectionMatrix + geom_matrix::entry(1, 1), 0);
  hw_sh(ctx, kLightDirectionMatrix + geom_matrix::entry(0, 0), 0);
  hw_cycles(ctx, 4);  // est: the address half, three stores
  geom_matrix::copy(ctx, kLightDirectionMatrix, kLightColourMatrix, t0);
  hw_sh(ctx, kGteBufferOriginX, 0);
  hw_sh(ctx, kGteBufferOriginX + 2, 0);
  hw_sh(ctx, kGteBufferOriginY, 0);
  hw_sh(ctx, kGteBufferOriginY + 2, 0);
  hw_sh(ctx, kScreenCentreY, 0);
  hw_sh(ctx, kScreenCentreX, 0);
  hw_sh(ctx, kBaseDrawArea + 2, 0);
  hw_cycles(ctx, 8);  // est: the address half, seven stores
  // q / 3 by the reciprocal: the high word less q's sign.
  r[v0] = hw_mflo(ctx);
  hw_mult(ctx, r[v0], kThirdMultiplier);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 31);
  r[v1] = hw_mfhi(ctx) - r[v0];
  hw_sh(ctx, kAspectMatrix + geom_matrix::entry(1, 1), r[v1]);
  hw_cycles(ctx, 6);  // est: the multiplier's halves, the multiply, the shift, the subtraction, the store
  hw_sh(ctx, kBaseDrawArea, 0);
  for (uint32_t b = 0; b < 2; b++) {
    hw_sb(ctx, buffer_fill_packet::packet(b) + gpu_packet::kCountByte, buffer_fill_packet::kWords);
    hw_sb(ctx, buffer_fill_packet::packet(b) + gpu_packet::kCode, buffer_fill_packet::kFillCommand);
  }
  hw_sw(ctx, kCoordStamp, 1);
  hw_cycles(ctx, 9);  // est: two constants, six stores, the stamp's constant
  r[v0] = hw_lw(ctx, kGraphicsScreenWidth, v0);
  hw_sh(ctx, kBaseDrawArea + 4, r[v0]);
  r[v0] = hw_lw(ctx, kGraphicsScreenHeight, v0);
  hw_sh(ctx, kBaseDrawArea + 6, r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: two stores, the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_library_setup)
