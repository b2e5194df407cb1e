// The master volume and reverb depth entries: two 0..127 levels scaled to the
// SPU's ranges (x 129 for the main volume, x 32767 / 127 for the depth) and
// handed to the low-level library as a request record on the stack. The
// depth entry is split in two: the first part starts both divisions and runs
// on into the second, which finishes them and makes the call.
//
// Timing basis: the routines' steps and lengths (20, 13 and 21 words),
// estimated per stretch; the multiplications timed by their helpers.
#include "generated/game/spu_library/depth_division.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_master_volume)

namespace {
constexpr uint32_t kMainVolumeMask = 3, kReverbDepthMask = 6;
constexpr hw::Frame kMainFrame{64, {{ra, 56}}};
constexpr hw::Frame kDepthFrame{48, {{ra, 40}}};

}  // namespace

// Only the mask and the two volumes of the request are written.
HW_GAME(80085670, kSetReverbDepth, HW_NO_RESULT,
        hw_call(kSetSpuCommonAttributes).returns_to(0x800856B0u).with_args(1))
HW_BODY(func_80085670) {
  HW_BEGIN(func_80085670);
  hw_frame_open(ctx, kMainFrame);
  r[v1] = hw_sext16(r[a0]) * 129u;
  r[v0] = hw_sext16(r[a1]) * 129u;
  hw_sw(ctx, r[sp] + 16, kMainVolumeMask);
  hw_sh(ctx, r[sp] + 20, r[v1]);
  hw_sh(ctx, r[sp] + 22, r[v0]);
  r[a0] = r[sp] + 16;
  hw_cycles(ctx, 14);  // est: two extension pairs, two multiplies by shift and add, the mask, three stores, the argument, the call
  HW_CALL(0, kSetSpuCommonAttributes);
  hw_frame_close(ctx, kMainFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Both products and both multiplications; the first high word in a3.
HW_GAME(800856C0, kSetReverbDepthTail, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(func_800856C0) {
  HW_BEGIN(func_800856C0);
  depth_division::start(ctx);
  HW_FALL_INTO(kSetReverbDepthTail);
  HW_END();
}

// The second high word, both quotients, the request and the call.
HW_GAME(800856F4, 0x800856F4u + 84, HW_NO_RESULT,  // the entry + its 84 bytes
        hw_call(kSetReverbOutputVolume).returns_to(0x80085738u).with_args(1))
HW_BODY(func_800856F4) {
  HW_BEGIN(func_800856F4);
  hw_frame_open(ctx, kDepthFrame);
  depth_division::finish(ctx);
  hw_sw(ctx, r[sp] + 16, kReverbDepthMask);
  hw_sh(ctx, r[sp] + 24, r[v1]);
  hw_sh(ctx, r[sp] + 26, r[a0]);
  r[a0] = r[sp] + 16;
  hw_cycles(ctx, 6);  // est: the mask, three stores, the argument, the call
  HW_CALL(0, kSetReverbOutputVolume);
  hw_frame_close(ctx, kDepthFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_master_volume)
