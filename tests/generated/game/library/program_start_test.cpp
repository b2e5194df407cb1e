// The program start, the once-only initialiser runner, the heap stub and the
// table walker.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace program_start_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kStackTop = 0x800A61F0u, kStackSize = 0x800A61ECu, kHeapBase = 0x800A61CCu,
                   kHeapSize = 0x800A61D0u, kEntryRa = 0x800A69E8u, kInitDone = 0x800A61C8u;
constexpr uint32_t kStart = 0x8008D320u, kRunner = 0x8008D3E0u, kWalker = 0x8008D448u, kMain = 0x8001C1A4u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_8008D320", "func_8008D3E0", "func_8008D438", "func_8008D448"}) v.push_back(registered(n));
  return v;
}

TEST(GameLibProgramStart, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameLibProgramStart, ClearsTheDataSetsTheStackAndHandsTheHeapToTheBios) {
  HwHarness h(all());
  h.write32(kStackTop, 0x00200000u);
  h.write32(kStackSize, 0x8000u);
  for (uint32_t a : {0x800A66FCu, 0x800A6700u, 0x800C0000u, 0x800EB2A4u, 0x800EB2A8u}) h.write32(a, 0xC0FFEEu);
  h.stub(0xA0u, 0);
  // Main does not return in the game; here it leaves for the sentinel with
  // the registers it was given.
  uint32_t main_sp = 0, main_fp = 0, main_gp = 0, main_ra = 0;
  h.stub(kMain, [&](CPUState& c) {
    main_sp = c.gpr[29];
    main_fp = c.gpr[30];
    main_gp = c.gpr[28];
    main_ra = c.gpr[31];
    c.gpr[31] = HwHarness::kSentinel;
  });
  h.cpu().gpr[31] = 0xBFC06F00u;  // the BIOS's return address
  h.cpu().gpr[29] = HwHarness::kStackTop;
  const HwRun run = h.run_from(kStart);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, 0xA0u);
  EXPECT_EQ(run.calls[0].gpr[9], 0x39u);
  EXPECT_EQ(run.calls[0].a[0], 0x800EB2ACu);
  EXPECT_EQ(run.calls[0].a[1], 0x0010CD48u);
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
  HwHarness h({registered("func_8008D3E0")});
  h.stub(kWalker, 0);
  h.write32(kInitDone, 0);
  HwRun run = h.call(kRunner);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x80010000u);
  EXPECT_EQ(run.calls[0].a[1], 0x80010000u);
  EXPECT_EQ(h.read32(kInitDone), 1u);
  run = h.call(kRunner);
  EXPECT_TRUE(run.calls.empty());
  // A flag set in the executable's data skips the table from the first call on.
  h.write32(kInitDone, 7);
  EXPECT_TRUE(h.call(kRunner).calls.empty());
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
    HwHarness h({registered("func_8008D448")});
    h.write32(kTable + 0, 0x80120000u);
    h.write32(kTable + 4, 0);
    h.write32(kTable + 8, 0x80121000u);
    h.write32(kTable + 12, 0);
    h.stub(0x80120000u, 0);
    h.stub(0x80121000u, 0);
    const HwRun run = h.call(kWalker, {c.first, c.end});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.called.size());
    for (size_t i = 0; i < c.called.size(); i++) {
      EXPECT_EQ(run.calls[i].target, c.called[i]);
      EXPECT_EQ(run.calls[i].ra, 0x8008D480u);
    }
  }
  HwHarness h({registered("func_8008D448")});
  h.write32(kTable, 0x80120000u);
  h.stub(0x80120000u, 0);
  const auto report = h.call_restarting(kWalker, {kTable, kTable + 8});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace program_start_test
