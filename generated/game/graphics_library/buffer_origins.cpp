// The 3D picture's place on the screen: the drawing area moved onto the
// current display buffer and put, the two buffers' origins in VRAM (with
// their second copy for the GTE offset mode), the projection centre at half
// the screen size, and the projection distance handed to the GTE setter.
// Each opens a 24-byte frame with ra at sp+16.
//
// Timing basis: the described steps and the routines' lengths (30, 38, 29
// and 8 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_buffer_origins)

namespace {
constexpr uint32_t kDepthLimit = 0x800E6DC8u;  // set to 0x3FFF by the projection set-up
constexpr uint32_t kDepthShift = 0x800E6DD0u;  // set to 10 by the projection set-up
constexpr hw::Frame kFrame{24, {{ra, 16}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// v0 = the put's result (the record's address).
HW_GAME(8007ED40, kApplyBufferDrawArea + 120, HW_NO_FLAGS,  // the entry + 120 bytes
        hw_call(kPutDrawEnv).with_args(1))
HW_BODY(func_8007ED40) {
  HW_BEGIN(func_8007ED40);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v1] = hw_lh(ctx, kBufferIndex, v1) << 1;
  r[t0] = hw_lh(ctx, kBaseDrawArea, t0);
  r[t1] = hw_lh(ctx, kBaseDrawArea + 2, t1);
  r[t2] = hw_lh(ctx, kBaseDrawArea + 4, t2);
  r[t3] = hw_lh(ctx, kBaseDrawArea + 6, t3);
  r[a0] = hw_lh(ctx, kBufferOriginX + r[v1], a0);
  r[a1] = hw_lh(ctx, kBufferOriginY + r[v1], a1);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kAreaH, r[t3]);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kAreaW, r[t2]);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kAreaX, r[t0] + r[a0]);
  hw_sh(ctx, kGraphicsDrawEnv + draw_env::kAreaY, r[t1] + r[a1]);
  r[a0] = kGraphicsDrawEnv;
  hw_cycles(ctx, 12);  // est: the scaling, two index additions, two sums, four stores, the record's half, the call and its delay slot
  HW_CALL(0, kPutDrawEnv);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0, a1 buffer 0's x and y; a2, a3 buffer 1's (low 16 bits).
HW_GAME(8007EDC0, kSetBufferOrigins + 152, HW_NO_RESULT,  // the entry + 152 bytes
        hw_call(kApplyBufferDrawArea).with_args(0), hw_call(kApplyDrawOffset).with_args(0))
HW_BODY(func_8007EDC0) {
  HW_BEGIN(func_8007EDC0);
  hw_frame_open(ctx, kFrame);
  hw_sh(ctx, kBufferOriginX, r[a0]);
  hw_sh(ctx, kBufferOriginX + 2, r[a2]);
  hw_sh(ctx, kBufferOriginY, r[a1]);
  hw_sh(ctx, kBufferOriginY + 2, r[a3]);
  hw_cycles(ctx, 5);  // est: the address half, four stores
  r[v0] = hw_lhu(ctx, kOffsetMode, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    hw_sh(ctx, kGteBufferOriginX, r[a0]);
    hw_sh(ctx, kGteBufferOriginX + 2, r[a2]);
    hw_sh(ctx, kGteBufferOriginY, r[a1]);
    hw_sh(ctx, kGteBufferOriginY + 2, r[a3]);
  } else {
    hw_sh(ctx, kGteBufferOriginX, 0);
    hw_sh(ctx, kGteBufferOriginX + 2, 0);
    hw_sh(ctx, kGteBufferOriginY, 0);
    hw_sh(ctx, kGteBufferOriginY + 2, 0);
  }
  hw_cycles(ctx, 7);  // est: the address half, four stores, the call and its delay slot
  HW_CALL(0, kApplyBufferDrawArea);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kApplyDrawOffset);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8007EE60, kCentreProjection + 116, HW_NO_RESULT,  // the entry + 116 bytes
        hw_call(kApplyDrawOffset).with_args(0))
HW_BODY(func_8007EE60) {
  HW_BEGIN(func_8007EE60);
  hw_frame_open(ctx, kFrame);
  // Halves rounded toward zero: the sign bit added before the shift.
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kGraphicsScreenWidth, v0);
  r[v0] = static_cast<uint32_t>((s32(r[v0]) + static_cast<int32_t>(r[v0] >> 31)) >> 1);
  hw_sh(ctx, kScreenCentreX, r[v0]);
  r[v0] = hw_lw(ctx, kGraphicsScreenHeight, v0);
  r[v0] = static_cast<uint32_t>((s32(r[v0]) + static_cast<int32_t>(r[v0] >> 31)) >> 1);
  hw_sh(ctx, kScreenCentreY, r[v0]);
  hw_cycles(ctx, 10);  // est: two signs, two additions, two shifts, two stores, the call and its delay slot
  HW_CALL(0, kApplyDrawOffset);
  hw_sw(ctx, kDepthShift, 10);
  hw_sw(ctx, kObjectDrawMode, 0);
  hw_sw(ctx, kDepthLimit, 0x3FFFu);
  hw_cycles(ctx, 6);  // est: the address half, two constants, three stores
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = the projection distance, passed on unchanged.
HW_GAME(8007EF50, kSetLight, HW_NO_RESULT, hw_call(kSetGteProjectionDistance).with_args(1))
HW_BODY(func_8007EF50) {
  HW_BEGIN(func_8007EF50);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSetGteProjectionDistance);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_buffer_origins)
