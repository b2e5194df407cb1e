// The game library's video-mode word (0 NTSC, 1 PAL), read by the display
// modules: its setter, which returns the previous value, and its getter.
//
// Timing basis: the routines' lengths (5 and 4 words) and steps, estimated per
// stretch; the load timed by its helper.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_video_mode)

namespace {
constexpr uint32_t kVideoMode = 0x800A5738u;  // the video-mode word
}  // namespace

HW_GAME(80085560, kGetVideoMode, HW_LEAF)
HW_BODY(func_80085560) {
  HW_BEGIN(func_80085560);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lw(ctx, kVideoMode, v0);
  hw_sw(ctx, kVideoMode, r[a0]);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80085574, 0x80085574u + 4 * 4, HW_LEAF)  // the entry + 4 x 4 instructions
HW_BODY(func_80085574) {
  HW_BEGIN(func_80085574);
  hw_cycles(ctx, 1);  // est: the address's upper half
  r[v0] = hw_lw(ctx, kVideoMode, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_video_mode)
