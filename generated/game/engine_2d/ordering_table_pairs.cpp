// Ordering-table pairs outside the display set-up and the flip: the fill of a
// pair record, the switches to the other half (the new table cleared forward
// or in reverse, or all three pairs of the display context switched without
// waiting), and the links that put a child pair's whole current table into
// one entry of a parent's current table. Every rewritten word keeps its top
// byte, so tags and entries link alike; the entry index is used as its low
// 16 bits and not compared with the parent's count.
//
// Timing basis: the described steps and the routines' lengths (100, 96, 68,
// 200, 128, 116 and 236 bytes), estimated per stretch; loads timed by their
// helpers.
#include "generated/game/engine_2d/display_context_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_ordering_table_pairs)

namespace {
using namespace display_context;

constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kAllPairsFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kChildFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

// The current table of a pair.
uint32_t current_table(CPUState* ctx, uint32_t pair, unsigned rt) {
  return hw_lw(ctx, hw_lw(ctx, pair + ot_pair::kCurrent, rt) + ot_pair::kTable, rt);
}

// Word `x` linked to `y` in guest memory.
void link_word(CPUState* ctx, uint32_t x, uint32_t y) {
  hw_sw(ctx, x, linked(hw_lw(ctx, x, hw::regs::t0), y));
  hw_cycles(ctx, 5);  // est: the masks' halves, the AND, the OR, the store
}

// The parent's entry i (a0 parent, a1 index).
uint32_t parent_entry(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 2);  // est: the mask, the shift
  return current_table(ctx, r[a0], v0) + 4 * (r[a1] & 0xFFFFu);
}
}  // namespace

// a0 the pair, a1 and a2 the tables, a3 the size exponent: neither table is
// cleared and the current half is left as it was.
HW_GAME(8006C97C, kFrameFlip, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8006C97C) {
  HW_BEGIN(func_8006C97C);
  const uint32_t e = r[a3] & 0xFFFFu;
  const uint32_t n = 1u << (e & 31u);
  hw_sw(ctx, r[a0] + ot_pair::kCount, n);
  hw_sw(ctx, r[a0] + ot_pair::kTable, r[a1]);
  hw_sw(ctx, r[a0] + ot_pair::kHalfBytes + ot_pair::kTable, r[a2]);
  hw_sw(ctx, r[a0] + ot_pair::kEndEntry, r[a1] + 4 * n - 4);
  hw_sw(ctx, r[a0] + ot_pair::kHalfBytes + ot_pair::kEndEntry, r[a2] + 4 * n - 4);
  hw_sw(ctx, r[a0] + ot_pair::kExponent, e);
  hw_sw(ctx, r[a0] + ot_pair::kHalfBytes + ot_pair::kExponent, e);
  hw_sw(ctx, r[a0] + ot_pair::kValueA, 0);
  hw_sw(ctx, r[a0] + ot_pair::kValueB, 0);
  hw_sw(ctx, r[a0] + ot_pair::kHalfBytes + ot_pair::kValueA, 0);
  hw_sw(ctx, r[a0] + ot_pair::kHalfBytes + ot_pair::kValueB, 0);
  hw_cycles(ctx, 20);  // est: the mask, the shift, two end sums, eleven stores, the return
  HW_RETURN();
  HW_END();
}

// a0 the pair: switched, the new table cleared forward, its two values zeroed.
HW_GAME(8006C274, kSwitchOtPairReverse, HW_NO_RESULT, hw_call(kClearOrderingTable).returns_to(0x8006C2ACu).with_args(2))
HW_BODY(func_8006C274) {
  HW_BEGIN(func_8006C274);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v0] = switch_half(ctx, r[s0], ot_pair::kCurrent, ot_pair::kHalfBytes);
  r[a0] = hw_lw(ctx, r[v0] + ot_pair::kTable, a0);
  r[a1] = hw_lw(ctx, r[s0] + ot_pair::kCount, a1);
  hw_cycles(ctx, 2);  // est: the move, the call's delay slot
  HW_CALL(0, kClearOrderingTable);
  r[v0] = hw_lw(ctx, r[s0] + ot_pair::kCurrent, v0);
  hw_sw(ctx, r[v0] + ot_pair::kValueA, 0);
  hw_sw(ctx, r[v0] + ot_pair::kValueB, 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: two stores, the return
  HW_RETURN();
  HW_END();
}

// a0 the pair: switched, the new table cleared in reverse; its other words kept.
HW_GAME(8006C2D4, kSwitchAllPairs, HW_NO_RESULT,
        hw_call(kClearOrderingTableReverse).returns_to(0x8006C308u).with_args(2))
HW_BODY(func_8006C2D4) {
  HW_BEGIN(func_8006C2D4);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v0] = switch_half(ctx, r[s0], ot_pair::kCurrent, ot_pair::kHalfBytes);
  r[a0] = hw_lw(ctx, r[v0] + ot_pair::kTable, a0);
  r[a1] = hw_lw(ctx, r[s0] + ot_pair::kCount, a1);
  hw_cycles(ctx, 2);  // est: the move, the call's delay slot
  HW_CALL(0, kClearOrderingTableReverse);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 ordering-table pair, a1 packet-buffer pair, a2 screen pair: all
// switched, the new table cleared forward with entry 0 as its end entry, the
// packet pointer at the new buffer. No wait, no swap request.
HW_GAME(8006C318, 0x8006C3E0u, HW_NO_RESULT,  // the entry + 200 bytes
        hw_call(kClearOrderingTable).returns_to(0x8006C394u).with_args(2),
        hw_call(kSetPacketPointer).returns_to(0x8006C3CCu).with_args(1))
HW_BODY(func_8006C318) {
  HW_BEGIN(func_8006C318);
  hw_frame_open(ctx, kAllPairsFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v0] = switch_half(ctx, r[s0], ot_pair::kCurrent, ot_pair::kHalfBytes);
  switch_buffer(ctx, r[s1]);
  switch_half(ctx, r[a2], screen_pair::kCurrent, screen_pair::kHalfBytes);
  r[a0] = hw_lw(ctx, r[v0] + ot_pair::kTable, a0);
  r[a1] = hw_lw(ctx, r[s0] + ot_pair::kCount, a1);
  hw_cycles(ctx, 3);  // est: two moves, the call's delay slot
  HW_CALL(0, kClearOrderingTable);
  r[v0] = hw_lw(ctx, r[s0] + ot_pair::kCurrent, v0);
  hw_sw(ctx, r[v0] + ot_pair::kEndEntry, hw_lw(ctx, r[v0] + ot_pair::kTable, v1));
  hw_sw(ctx, r[v0] + ot_pair::kValueA, 0);
  hw_sw(ctx, r[v0] + ot_pair::kValueB, 0);
  r[a0] = hw_lw(ctx, r[s1] + packet_pair::kCurrent, a0);
  hw_cycles(ctx, 4);  // est: three stores, the call's delay slot
  HW_CALL(1, kSetPacketPointer);
  hw_frame_close(ctx, kAllPairsFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 parent, a1 entry index, a2 child cleared forward: the parent's entry
// leads through the child's entries 0 .. n-1 to where it led before.
HW_GAME(8006C180, kLinkChildTableReverse, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8006C180) {
  HW_BEGIN(func_8006C180);
  const uint32_t t = parent_entry(ctx);
  const uint32_t k = current_table(ctx, r[a2], v1);
  const uint32_t n = hw_lw(ctx, r[a2] + ot_pair::kCount, a3);
  link_word(ctx, k + 4 * n - 4, hw_lw(ctx, t, v0));
  link_word(ctx, t, k);
  hw_cycles(ctx, 5);  // est: the shift, the sums, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 parent, a1 entry index, a2 child cleared in reverse: the parent's entry
// leads through the child from its end entry (half +16) down to entry 0.
HW_GAME(8006C200, kSwitchOtPair, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8006C200) {
  HW_BEGIN(func_8006C200);
  const uint32_t t = parent_entry(ctx);
  const uint32_t half = hw_lw(ctx, r[a2] + ot_pair::kCurrent, v1);
  const uint32_t k = hw_lw(ctx, half + ot_pair::kTable, a3);
  link_word(ctx, k, hw_lw(ctx, t, v0));
  link_word(ctx, t, hw_lw(ctx, half + ot_pair::kEndEntry, a3));
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 parent, a1 entry index, a2 child: the child switched and cleared
// forward, then linked in whole while still empty. s0 parent, s1 index, s2 child.
HW_GAME(8006CB68, kLinkBuiltPacket, HW_NO_RESULT, hw_call(kClearOrderingTable).returns_to(0x8006CBB0u).with_args(2))
HW_BODY(func_8006CB68) {
  HW_BEGIN(func_8006CB68);
  hw_frame_open(ctx, kChildFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[v0] = switch_half(ctx, r[s2], ot_pair::kCurrent, ot_pair::kHalfBytes);
  r[a0] = hw_lw(ctx, r[v0] + ot_pair::kTable, a0);
  r[a1] = hw_lw(ctx, r[s2] + ot_pair::kCount, a1);
  hw_cycles(ctx, 4);  // est: three moves, the call's delay slot
  HW_CALL(0, kClearOrderingTable);
  {
    const uint32_t half = hw_lw(ctx, r[s2] + ot_pair::kCurrent, v0);
    const uint32_t k = hw_lw(ctx, half + ot_pair::kTable, v1);
    const uint32_t n = hw_lw(ctx, r[s2] + ot_pair::kCount, a0);
    hw_sw(ctx, half + ot_pair::kEndEntry, k + 4 * n - 4);
    const uint32_t t = current_table(ctx, r[s0], a1) + 4 * (r[s1] & 0xFFFFu);
    link_word(ctx, hw_lw(ctx, half + ot_pair::kEndEntry, a2), hw_lw(ctx, t, a3));
    link_word(ctx, t, k);
    hw_cycles(ctx, 6);  // est: the shifts, the sums, the store, the mask
  }
  hw_frame_close(ctx, kChildFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_2d_ordering_table_pairs)
