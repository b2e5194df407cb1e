// The controller library's serial timeout on root counter 2: the start (the
// count and the length stored) and the check (elapsed units of 8 clocks, one
// counter wrap recognised, against the length).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_serial_timeout)

namespace {
using namespace pad_io;
}  // namespace

// Start: a0 = the length in units of 8 clocks; v0 = the count read.
HW_GAME(80097790, kSioTimeoutExpired, HW_LEAF)
HW_BODY(func_80097790) {
  HW_BEGIN(func_80097790);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lhu(ctx, kTimer2Count, v0);
  hw_sw(ctx, kSioTimeoutLength, r[a0]);
  hw_sw(ctx, kSioTimeoutStartCount, r[v0]);
  hw_cycles(ctx, 5);  // est: the addresses' halves, two stores, the return
  HW_RETURN();
  HW_END();
}

// Check: 1 once the elapsed units reach the length (signed), else 0.
HW_GAME(800977B0, kPadLibStepStart, HW_LEAF)
HW_BODY(func_800977B0) {
  HW_BEGIN(func_800977B0);
  hw_cycles(ctx, 1);  // est: the address half
  r[v1] = hw_lhu(ctx, kTimer2Count, v1);
  r[a0] = hw_lw(ctx, kSioTimeoutStartCount, a0);
  hw_cycles(ctx, 3);  // est: the address half, the compare and its branch
  if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[a0])) {
    r[v0] = hw_lhu(ctx, kTimer2Target, v0);
    r[v1] += r[v0] != 0 ? r[v0] : 0x10000u;
    hw_cycles(ctx, 4);  // est: the test, its branch, the constant, the sum
  }
  r[v1] -= r[a0];
  r[v0] = hw_lhu(ctx, kTimer2Mode, v0) & kTimer2ClockDiv8;
  hw_cycles(ctx, 4);  // est: the difference, the and, the test and its delay slot
  if (r[v0] == 0) {
    r[v1] = static_cast<uint32_t>(static_cast<int32_t>(r[v1]) >> 3);
    hw_cycles(ctx, 1);  // est: the shift
  }
  r[a1] = hw_lw(ctx, kSioTimeoutLength, a1);
  r[v0] = static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[a1]) ? 0u : 1u;
  hw_cycles(ctx, 4);  // est: the address half, the compare, the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_serial_timeout)
