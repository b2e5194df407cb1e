// The ordering-table pair set-up (both halves filled with the same exponent
// and two 16-bit values, each end-entry word the table's entry 0, both
// tables cleared forward, half 0 made current last) and the three getters of
// the frame timing words that the flip and the GPU callback record.
//
// Timing basis: the described steps and the routines' lengths (12, 12, 12 and
// 152 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/engine_2d/display_context_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_pair_set_up_and_timing)

namespace {
using namespace display_context;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

#define TIMING_GETTER(HEX, NEXT, WORD)              \
  HW_GAME(HEX, NEXT, HW_LEAF)                       \
  HW_BODY(func_##HEX) {                             \
    HW_BEGIN(func_##HEX);                           \
    r[v0] = hw_lw(ctx, WORD, v0);                   \
    hw_cycles(ctx, 2); /* est: the return and its delay slot */ \
    HW_RETURN();                                    \
    HW_END();                                       \
  }

TIMING_GETTER(8006CD60, kGetFlipStartTime, kLastDrawTime)
TIMING_GETTER(8006CD6C, kGetFrameVblanks, kFlipStartTime)
TIMING_GETTER(8006CD78, kSetUpOtPair, kFrameStepCount)

#undef TIMING_GETTER

// a0 the pair, a1 and a2 the tables, a3 the size exponent; stack: two values
// (16 bits each). s0 the pair, s1 table B.
HW_GAME(8006CD84, kLinkScreenDrawEnv, HW_NO_RESULT,
        hw_call(kClearOrderingTable).returns_to(0x8006CDF8u).with_args(2),
        hw_call(kClearOrderingTable).returns_to(0x8006CE04u).with_args(2))
HW_BODY(func_8006CD84) {
  HW_BEGIN(func_8006CD84);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = r[a2];
  {
    const uint32_t e = r[a3] & 0xFFFFu;
    const uint32_t n = 1u << (e & 31u);
    const uint32_t value_a = hw_lhu(ctx, r[sp] + kFrame.size + 16, t0);
    const uint32_t value_b = hw_lhu(ctx, r[sp] + kFrame.size + 20, t1);
    const uint32_t p = r[s0];
    hw_sw(ctx, p + ot_pair::kCount, n);
    hw_sw(ctx, p + ot_pair::kTable, r[a1]);
    hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kTable, r[a2]);
    hw_sw(ctx, p + ot_pair::kExponent, e);
    hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kExponent, e);
    hw_sw(ctx, p + ot_pair::kEndEntry, r[a1]);
    hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kEndEntry, r[a2]);
    hw_sw(ctx, p + ot_pair::kValueA, value_a);
    hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kValueA, value_a);
    hw_sw(ctx, p + ot_pair::kValueB, value_b);
    hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kValueB, value_b);
    r[a0] = r[a1];
    r[a1] = n;
    hw_cycles(ctx, 19);  // est: two moves, the mask, the shift, eleven stores, the arguments, the call's slot
  }
  HW_CALL(0, kClearOrderingTable);
  r[a0] = r[s1];
  r[a1] = hw_lw(ctx, r[s0] + ot_pair::kCount, a1);
  hw_cycles(ctx, 2);  // est: the move, the call's delay slot
  HW_CALL(1, kClearOrderingTable);
  hw_sw(ctx, r[s0] + ot_pair::kCurrent, r[s0]);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_2d_pair_set_up_and_timing)
