// The game library's video-mode word (0 NTSC, 1 PAL), read by the display
// modules: its setter, which returns the previous value, and its getter.
//
// Timing basis: the routine's lengths (5 and 4 words), the load timed by its helper.
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_video_mode)

namespace {
constexpr uint32_t kVideoMode = 0x800A5738u;
}  // namespace

HW_GAME(80085560, 0x80085574u, HW_LEAF)
HW_BODY(func_80085560) {
  HW_BEGIN(func_80085560);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lw(ctx, kVideoMode, v0);
  hw_sw(ctx, kVideoMode, r[a0]);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80085574, 0x80085584u, HW_LEAF)
HW_BODY(func_80085574) {
  HW_BEGIN(func_80085574);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lw(ctx, kVideoMode, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_video_mode)
