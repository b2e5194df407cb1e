// The program start, the once-only initialiser runner, the heap stub and the
// table walker.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace program_start_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kStackTop = 0x800A61F0u, kStackSize = 0x800A61ECu, kHeapBase = 0x800A61CCu,
                   kHeapSize = 0x800A61D0u, kEntryRa = 0x800A69E8u, kInitDone = 0x800A61C8u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/program_start"); }

TEST(GameLibProgramStart, ClearsTheDataSetsTheStackAndHandsTheHeapToTheBios) {
  HwHarness h(all());
  h.write32(kStackTop, 0x00200000u);
  h.write32(kStackSize, 0x8000u);
  for (uint32_t a : {0x800A66FCu, 0x800A6700u, 0x800C0000u, 0x800EB2A4u, 0x800EB2A8u}) h.write32(a, 0xC0FFEEu);
  h.stub(0xA0u, 0);
  // Main does not return in the game; here it leaves for the sentinel with
  // the registers it was given.
  uint32_t main_sp = 0, main_fp = 0, main_gp = 0, main_ra = 0;
  h.stub(kGameMain, [&](CPUState& c) {
    main_sp = c.gpr[sp];
    main_fp = c.gpr[fp];
    main_gp = c.gpr[gp];
    main_ra = c.gpr[ra];
    c.gpr[ra] = HwHarness::kSentinel;
  });
  h.cpu().gpr[ra] = 0xBFC06F00u;  // the BIOS's return address
  h.cpu().gpr[sp] = HwHarness::kStackTop;
  const HwRun run = h.run_from(kProgramStart);
  ASSERT_TRUE(run.completed);
  // The run's own entry (entered with the BIOS's ra, not the sentinel), the
  // heap stub (a function under test), its kernel call, then main.
  ASSERT_EQ(run.calls.size(), 4u);
  EXPECT_EQ(run.calls[0].target, kProgramStart);
  EXPECT_EQ(run.calls[1].target, kA0Call39);
  EXPECT_EQ(run.calls[2].target, 0xA0u);
  EXPECT_EQ(run.calls[2].gpr[t1], 0x39u);
  EXPECT_EQ(run.calls[2].a[0], 0x800EB2ACu);
  EXPECT_EQ(run.calls[2].a[1], 0x0010CD48u);
  EXPECT_EQ(run.calls[3].target, kGameMain);
  EXPECT_EQ(main_sp, 0x801FFFF0u);
  EXPECT_EQ(main_fp, 0x801FFFF0u);
  EXPECT_EQ(main_gp, 0x800A6654u);
  EXPECT_EQ(main_ra, 0x8008D3C4u);
  EXPECT_EQ(h.read32(kHeapSize), 0x0010CD48u);
  EXPECT_EQ(h.read32(kHeapBase), 0x800EB2A8u);
  EXPECT_EQ(h.read32(kEntryRa), 0xBFC06F00u);  // inside the cleared area, written after the fill
  EXPECT_EQ(h.read32(0x800A6700u), 0u);
  EXPECT_EQ(h.read32(0x800C0000u), 0u);
  EXPECT_EQ(h.read32(0x800EB2A4u), 0u);
  EXPECT_EQ(h.read32(0x800A66FCu), 0xC0FFEEu);
  EXPECT_EQ(h.read32(0x800EB2A8u), 0xC0FFEEu);
}

TEST(GameLibProgramStart, TheRunnerRunsTheTableOnce) {
  HwHarness h({test_support::hw_function("func_8008D3E0")});
  h.stub(kInitTableWalker, 0);
  h.write32(kInitDone, 0);
  HwRun run = h.call(kInitRunner);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x80010000u);
  EXPECT_EQ(run.calls[0].a[1], 0x80010000u);
  EXPECT_EQ(h.read32(kInitDone), 1u);
  run = h.call(kInitRunner);
  EXPECT_TRUE(run.calls.empty());
  // A flag set in the executable's data skips the table from the first call on.
  h.write32(kInitDone, 7);
  EXPECT_TRUE(h.call(kInitRunner).calls.empty());
  EXPECT_EQ(h.read32(kInitDone), 7u);
}

TEST(GameLibProgramStart, TheWalkerCallsEveryNonZeroEntryBetweenSignedBounds) {
  constexpr uint32_t kTable = 0x80100000u;
  struct Case {
    uint32_t first, end;
    std::vector<uint32_t> called;
  } cases[] = {{kTable, kTable, {}},
               {kTable + 16, kTable, {}},
               {kTable, kTable + 16, {0x80120000u, 0x80121000u}},
               {kTable + 4, kTable + 8, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.first << " " << c.end);
    HwHarness h({test_support::hw_function("func_8008D448")});
    h.write32(kTable + 0, 0x80120000u);
    h.write32(kTable + 4, 0);
    h.write32(kTable + 8, 0x80121000u);
    h.write32(kTable + 12, 0);
    h.stub(0x80120000u, 0);
    h.stub(0x80121000u, 0);
    const HwRun run = h.call(kInitTableWalker, {c.first, c.end});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.called.size());
    for (size_t i = 0; i < c.called.size(); i++) {
      EXPECT_EQ(run.calls[i].target, c.called[i]);
      EXPECT_EQ(run.calls[i].ra, 0x8008D480u);
    }
  }
  HwHarness h({test_support::hw_function("func_8008D448")});
  h.write32(kTable, 0x80120000u);
  h.stub(0x80120000u, 0);
  const auto report = h.call_restarting(kInitTableWalker, {kTable, kTable + 8});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace program_start_test
