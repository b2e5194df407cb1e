// The card transfer's timeout on root counter 2, which it reads but never
// programs: the start (count, length and cleared wrap ticks stored) and the
// check (the counter's wraps gathered from its reached flags, one per call,
// the elapsed ticks against the length in the counter's own clock).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/card_timeout_record.h"
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_card_timeout)

namespace {
using namespace pad_io;
}  // namespace

// Start: a0 = the length in units of 8 clocks. Reading the mode clears the
// reached flags, so wraps before the start are not counted.
HW_GAME(80098A6C, kCardTimeoutExpired, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80098A6C) {
  HW_BEGIN(func_80098A6C);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lhu(ctx, kTimer2Count, v0);
  r[v1] = hw_lhu(ctx, kTimer2Mode, v1);
  hw_sw(ctx, kCardTimeoutWrapTicks, 0);
  hw_sw(ctx, kCardTimeoutLength, r[a0]);
  hw_sw(ctx, kCardTimeoutStartCount, r[v0]);
  hw_cycles(ctx, 7);  // est: the addresses' halves, three stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Check: 1 once the elapsed counter ticks reach the length (signed), else 0.
// a0 = the mode read, v1 = the count, a1 = the wrap ticks, then the limit.
HW_GAME(80098AA0, kCardExchangeByte, HW_LEAF)
HW_BODY(func_80098AA0) {
  HW_BEGIN(func_80098AA0);
  hw_cycles(ctx, 1);  // est: the address half
  r[a0] = hw_lhu(ctx, kTimer2Mode, a0);
  r[v1] = hw_lhu(ctx, kTimer2Count, v1);
  r[a1] = hw_lw(ctx, kCardTimeoutWrapTicks, a1);
  hw_cycles(ctx, 1);  // est: the address half
  card_timeout::gather_wrap(ctx, a0, a1);
  r[v0] = hw_lw(ctx, kCardTimeoutStartCount, v0);
  r[v1] = r[a1] + r[v1] - r[v0];
  r[a1] = hw_lw(ctx, kCardTimeoutLength, a1);
  hw_cycles(ctx, 6);  // est: the addresses' halves, the sum, the difference, the and, the test
  if (!(r[a0] & kTimer2ClockDiv8)) {
    r[a1] <<= 3;
    hw_cycles(ctx, 1);  // est: the shift
  }
  r[v0] = static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[a1]) ? 0u : 1u;
  hw_cycles(ctx, 3);  // est: the compare, the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_card_timeout)
