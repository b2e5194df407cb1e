// Polling loops run with and without their passes skipped, interpreted and
// compiled, must end in exactly the same machine: every CPU word, RAM, the
// scratchpad, the guest cycle count and every interrupt delivery (its EPC and
// cycle). Each loop shape of tests/guest/poll_shapes.S is its own run; the
// skip has to have skipped passes in every shape but the storing loop. A
// second check runs the frame programs with the devices stepped at every I/O
// read, as against reads that leave them behind until their next event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/poll_skip.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/machine/machine.h"
#include "tests/recomp/check_points.h"
#include "tests/support/core_machine.h"
#include "tests/support/guest_run.h"
#include "tools/recomp/image.h"
#include "tests/support/test_paths.h"

TESSARIN_COMPILED_PROGRAM(recomp_poll_shapes)

namespace {

using test_support::GuestMachine;

std::string elf_of(const char* name) { return std::string(TESSARIN_GUEST_DIR) + "/" + name + ".elf"; }

uint32_t entry_of(const char* routine) {
  static const recomp::GuestImage img = recomp::load_elf(test_support::read_file(elf_of("poll_shapes")));
  for (const auto& [addr, name] : img.funcs)
    if (name == routine) return addr;
  ADD_FAILURE() << "no routine " << routine;
  return 0;
}

uint32_t out_word(const GuestMachine& m, uint32_t i) {
  uint32_t v;
  std::memcpy(&v, m.ram.data() + 0x1F0000 + 4 * i, 4);
  return v;
}

using recomp_test::expect_same_machine;

struct Shape {
  const char* routine;
  bool skipped;  // whether passes must have been skipped
};

const Shape kShapes[] = {
    {"poll_istat", true}, {"poll_istat_slot", true}, {"poll_after_call", true}, {"poll_counting", true},
    {"poll_gpustat", true}, {"poll_timer", true},     {"poll_ram", true},        {"poll_storing", false},
};

struct ShapeRun {
  GuestMachine m;
  uint64_t skipped_passes = 0;
};

ShapeRun run_shape(const char* routine, bool compiled, bool skip) {
  test_support::ScopedEnv env("PSX_POLL_SKIP", skip ? "1" : "0");
  const uint64_t before = g_poll_skip_passes;
  ShapeRun r;
  r.m = test_support::run_guest_program_at(elf_of("poll_shapes"), entry_of(routine),
                                           compiled ? &recomp_poll_shapes::compiled : nullptr);
  r.skipped_passes = g_poll_skip_passes - before;
  return r;
}

class PollSkip : public ::testing::TestWithParam<Shape> {};

TEST_P(PollSkip, SkippedPassesLeaveTheMachineAsRunningThemDoes) {
  const Shape& s = GetParam();
  ShapeRun runs[2][2];  // [compiled][skip]
  for (int compiled = 0; compiled < 2; ++compiled)
    for (int skip = 0; skip < 2; ++skip) {
      runs[compiled][skip] = run_shape(s.routine, compiled != 0, skip != 0);
      ASSERT_TRUE(runs[compiled][skip].m.finished) << (compiled ? "compiled" : "interpreted") << ", skip " << skip;
    }
  for (int compiled = 0; compiled < 2; ++compiled) {
    SCOPED_TRACE(compiled ? "compiled" : "interpreted");
    EXPECT_EQ(runs[compiled][0].skipped_passes, 0u) << "the switch turns the skip off";
    if (s.skipped) EXPECT_GT(runs[compiled][1].skipped_passes, 0u);
    else EXPECT_EQ(runs[compiled][1].skipped_passes, 0u);
    expect_same_machine(runs[compiled][0].m, runs[compiled][1].m);
  }
  {
    SCOPED_TRACE("compiled against interpreted, skipping");
    expect_same_machine(runs[1][1].m, runs[0][1].m);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PollSkip, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.routine); });

// The shapes' own results, from one interpreted run with the skip: each loop
// ended on the condition it waited for.
TEST(PollSkipResults, EachLoopEndsOnItsCondition) {
  EXPECT_EQ(run_shape("poll_istat", false, true).m.cpu.gpr[2], 1u);
  EXPECT_GT(out_word(run_shape("poll_counting", false, true).m, 2), 1000u) << "passes counted over a frame";
  const GuestMachine g = run_shape("poll_gpustat", false, true).m;
  EXPECT_NE(out_word(g, 3) & 0x80000000u, out_word(g, 4) & 0x80000000u) << "the frame flag changed twice";
  const GuestMachine t = run_shape("poll_timer", false, true).m;
  EXPECT_GE(out_word(t, 5), 40000u);
  EXPECT_LT(out_word(t, 5), 40100u);
  EXPECT_EQ(out_word(t, 6), 0u) << "sltu result at the end of the first counter-2 wait";
  EXPECT_LT(out_word(t, 7), 100u) << "counter 2 started again at its target";
  const GuestMachine r = run_shape("poll_ram", false, true).m;
  EXPECT_EQ(out_word(r, 8), 2u);
  EXPECT_EQ(out_word(r, 9), 4u);
  EXPECT_EQ(r.deliveries.size(), 4u);
}

// The frame programs with every I/O read stepping the devices to the read
// (a device table that never lets its steps wait) and as the machine runs
// them: the same machine after the same number of dispatches.
const PsxClockDevices* steps_at_every_read() {
  static PsxClockDevices d = *machine_clock_devices();
  d.steps_deferrable = nullptr;
  return &d;
}

TEST(DeferredReads, TheMachineIsTheSameAsWhenEveryReadStepsTheDevices) {
  test_support::ScopedEnv no_skip("PSX_POLL_SKIP", "0");
  for (const char* program : {"frame_poll", "frame_vsync", "recomp_irq"}) {
    SCOPED_TRACE(program);
    const GuestMachine deferred = test_support::run_guest_program(elf_of(program), nullptr, 8);
    test_support::set_machine_tweak([] { psx_cycles_set_devices(steps_at_every_read()); });
    const GuestMachine stepped = test_support::run_guest_program(elf_of(program), nullptr, 8);
    test_support::set_machine_tweak(nullptr);
    EXPECT_EQ(deferred.dispatches, stepped.dispatches);
    expect_same_machine(deferred, stepped);
    EXPECT_GT(deferred.cycles, 0u);
  }
}

}  // namespace
