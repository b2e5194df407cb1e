#pragma once
// The card transfer's timeout on root counter 2 (its record is the three
// kCardTimeout* words of the game's symbol header): the counter's reached
// flags and the gathering of one counter wrap, which the check and the byte
// exchange's inline copy of it both make.
#include <cstdint>

#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace card_timeout {

// Root counter 2's mode bits the timeout reads (reading the mode clears
// the two reached flags).
inline constexpr uint32_t kResetAtTarget = 0x0008, kReachedTarget = 0x0800, kReachedFfff = 0x1000;

// One wrap added to the wrap ticks in register `ticks`, from the mode read
// into register `mode`: 0x10000 when 0xFFFF was reached, else the target
// when it was reached with the reset bit set. The ticks are stored back only
// then. v0 is scratch.
static inline void gather_wrap(CPUState* ctx, unsigned mode, unsigned ticks) {
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 3);  // est: the and, the test and its delay slot
  if (r[mode] & kReachedFfff) {
    r[ticks] += 0x10000u;
    hw_sw(ctx, game_symbols::kCardTimeoutWrapTicks, r[ticks]);
    hw_cycles(ctx, 4);  // est: the constant, the sum, the store, the jump over the other case
    return;
  }
  r[hw::regs::v0] = r[mode] & (kReachedTarget | kResetAtTarget);
  hw_cycles(ctx, 4);  // est: the and, the constant, the compare and its delay slot
  if (r[hw::regs::v0] == (kReachedTarget | kResetAtTarget)) {
    r[hw::regs::v0] = hw_lhu(ctx, pad_io::kTimer2Target, hw::regs::v0);
    r[ticks] += r[hw::regs::v0];
    hw_sw(ctx, game_symbols::kCardTimeoutWrapTicks, r[ticks]);
    hw_cycles(ctx, 3);  // est: the address half, the sum, the store
  }
}

}  // namespace card_timeout
