// The 8x8 raw-texture sprite (GP0 0x75) at the packet pointer, linked at the
// head of the caller's entry; its texture page is whatever draw mode the GPU
// holds when it meets the packet. The colour bytes +4..+6 are not written.
// The pointer moves on before the entry takes the packet, in one block.
//
// Timing basis: the described steps and the routine's length (144 bytes),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/engine_2d/display_context_layout.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_sprite_builder)

namespace {
constexpr uint32_t kSpriteSize = 16, kSpriteWords = 3, kSprite8 = 0x75;
}  // namespace

// a0 the entry, a1 x, a2 y, a3 u; stack: v (a halfword), CLUT (a word).
// Returns the advanced packet pointer.
HW_GAME(8006D128, kDrawLine, HW_LEAF)
HW_BODY(func_8006D128) {
  HW_BEGIN(func_8006D128);
  r[t0] = hw_lw(ctx, kPacketPointer, t0);
  hw_sb(ctx, r[t0] + gpu_packet::kCountByte, kSpriteWords);
  hw_sb(ctx, r[t0] + gpu_packet::kCode, kSprite8);
  hw_sh(ctx, r[t0] + 8, r[a1]);
  hw_sh(ctx, r[t0] + 10, r[a2]);
  hw_sb(ctx, r[t0] + 12, r[a3]);
  hw_sb(ctx, r[t0] + 13, hw_lhu(ctx, r[sp] + 16, t1));
  hw_sh(ctx, r[t0] + 14, hw_lw(ctx, r[sp] + 20, t2));
  r[v1] = hw_lw(ctx, r[t0], v1);
  hw_sw(ctx, r[t0], display_context::linked(r[v1], hw_lw(ctx, r[a0], t3)));
  r[v0] = hw_lw(ctx, kPacketPointer, v0) + kSpriteSize;
  hw_sw(ctx, kPacketPointer, r[v0]);
  hw_sw(ctx, r[a0], display_context::linked(hw_lw(ctx, r[a0], t3), r[t0]));
  hw_cycles(ctx, 20);  // est: the address half, two constants, the masks' halves, two ANDs and ORs, the sum, ten stores, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_2d_sprite_builder)
