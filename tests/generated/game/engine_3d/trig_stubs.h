#pragma once
// Stubs of the runtime library's table sine and cosine for the effect
// builders' tests: 4096 units a turn, 4096 = 1.0, rounded.
#include <cmath>
#include <cstdint>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace trig_stubs {

inline uint32_t scaled(double v) { return static_cast<uint32_t>(std::lround(4096 * v)); }

inline void install(test_support::HwHarness& h) {
  using namespace hw::regs;
  h.stub(game_symbols::kCosine, [](CPUState& c) { c.gpr[v0] = scaled(std::cos(c.gpr[a0] * 2 * M_PI / 4096)); });
  h.stub(game_symbols::kSine, [](CPUState& c) { c.gpr[v0] = scaled(std::sin(c.gpr[a0] * 2 * M_PI / 4096)); });
}

}  // namespace trig_stubs
