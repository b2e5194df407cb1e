// Two leaf helpers of the 2D layer: the link of a packet the caller built
// itself (its tag takes the entry's link, the packet pointer moves on by the
// packet's size, then the entry takes the packet), and the turn of a point
// offset about a pivot by a sine and cosine pair (4096 = 1.0), stored as two
// halfwords.
//
// Timing basis: the described steps and the routines' lengths (84 and 116
// bytes), estimated per stretch; loads timed by their helpers and the
// multiplies by theirs.
#include "generated/game/engine_2d/display_context_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_packet_link_and_rotation)

// a0 the entry (or any word whose chain the packet joins), a1 the packet's
// size (16 bits), a2 the packet. The size is added whatever the packet's place.
HW_GAME(8006CC54, kRotatePoint, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8006CC54) {
  HW_BEGIN(func_8006CC54);
  r[v0] = hw_lw(ctx, r[a2], v0);
  r[v1] = hw_lw(ctx, r[a0], v1);
  hw_sw(ctx, r[a2], display_context::linked(r[v0], r[v1]));
  r[v0] = hw_lw(ctx, kPacketPointer, v0) + (r[a1] & 0xFFFFu);
  hw_sw(ctx, kPacketPointer, r[v0]);
  r[v1] = hw_lw(ctx, r[a0], v1);
  hw_sw(ctx, r[a0], display_context::linked(r[v1], r[a2]));
  hw_cycles(ctx, 14);  // est: the masks' halves, three ANDs and ORs, the size's mask and sum, three stores, the return
  HW_RETURN();
  HW_END();
}

// a0, a1 the pivot, a2 the sine, a3 the cosine; stack: the x and y offsets
// (signed halfwords), the addresses of the halfwords that receive x and y.
HW_GAME(8006CCA8, 0x8006CD1Cu, HW_LEAF | HW_NO_RESULT)  // the entry + 116 bytes
HW_BODY(func_8006CCA8) {
  HW_BEGIN(func_8006CCA8);
  const uint32_t s = hw_sext16(r[a2]), c = hw_sext16(r[a3]);
  const uint32_t x = hw_lh(ctx, r[sp] + 16, t0);
  const uint32_t y = hw_lh(ctx, r[sp] + 20, t1);
  hw_mult(ctx, x, c);
  const uint32_t xc = hw_mflo(ctx);
  hw_mult(ctx, y, s);
  const uint32_t ys = hw_mflo(ctx);
  hw_mult(ctx, y, c);
  const uint32_t yc = hw_mflo(ctx);
  hw_mult(ctx, x, s);
  const uint32_t xs = hw_mflo(ctx);
  const uint32_t out_x = r[a0] + static_cast<uint32_t>(static_cast<int32_t>(ys + xc) >> 12);
  const uint32_t out_y = r[a1] + static_cast<uint32_t>(static_cast<int32_t>(yc - xs) >> 12);
  hw_sh(ctx, hw_lw(ctx, r[sp] + 24, t2), out_x);
  hw_sh(ctx, hw_lw(ctx, r[sp] + 28, t3), out_y);
  hw_cycles(ctx, 14);  // est: two shift pairs, the sum, the difference, two shifts, two additions, two stores, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_2d_packet_link_and_rotation)
