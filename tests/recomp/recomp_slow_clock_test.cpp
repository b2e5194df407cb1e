// Generated code charges the instruction cycles of a call-free run in one sum
// only while the clock's common case holds; otherwise every step goes through
// the full charge. With conservative stepping forced, compiled code takes that
// step-by-step path and must still end exactly where the interpreter ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/core_machine.h"
#include "tests/support/guest_run.h"

TESSARIN_COMPILED_PROGRAM(recomp_recomp_isa)
TESSARIN_COMPILED_PROGRAM(recomp_recomp_sort)

namespace {

struct SlowCase {
  const char* name;
  const test_support::CompiledProgram* compiled;
};

TEST(RecompSlowClock, StepByStepChargingEndsLikeTheInterpreter) {
  const SlowCase cases[] = {
      {"recomp_isa", &recomp_recomp_isa::compiled},
      {"recomp_sort", &recomp_recomp_sort::compiled},
  };
  for (const SlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string elf = std::string(TESSARIN_GUEST_DIR) + "/" + c.name + ".elf";
    const test_support::GuestMachine fast = test_support::run_guest_program(elf, c.compiled);
    test_support::ScopedEnv slow("PSX_EVENT_STEP_CONSERVATIVE", "1");
    const test_support::GuestMachine comp = test_support::run_guest_program(elf, c.compiled);
    const test_support::GuestMachine interp = test_support::run_guest_program(elf, nullptr);
    ASSERT_TRUE(comp.finished && interp.finished && fast.finished);
    EXPECT_GT(comp.native_runs, 0u);
    EXPECT_EQ(comp.cycles, interp.cycles);
    EXPECT_EQ(comp.cycles, fast.cycles) << "conservative stepping changes how the clock advances, not where it ends";
    EXPECT_EQ(0, std::memcmp(comp.cpu.gpr, interp.cpu.gpr, sizeof comp.cpu.gpr));
    EXPECT_EQ(comp.cpu.hi, interp.cpu.hi);
    EXPECT_EQ(comp.cpu.lo, interp.cpu.lo);
    EXPECT_EQ(comp.cpu.muldiv_ready_cycle, interp.cpu.muldiv_ready_cycle);
    EXPECT_EQ(0, std::memcmp(comp.cpu.load_absorb, interp.cpu.load_absorb, sizeof comp.cpu.load_absorb));
    EXPECT_EQ(comp.cpu.pending_load_reg, interp.cpu.pending_load_reg);
    EXPECT_EQ(comp.cpu.absorb_reg, interp.cpu.absorb_reg);
    EXPECT_TRUE(comp.ram == interp.ram);
  }
}

}  // namespace
