// The card library's BIOS call stubs, the sector-63 request and the copies
// of the card service start and stop.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_call_stubs_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/card_call_stubs"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(CardCallStubs, EachStubLoadsItsCall) {
  struct Case {
    uint32_t stub, vector, number;
  } cases[] = {{kMemCardFileSeek, kB0CallVector, 0x33}, {kB0Call43, kB0CallVector, 0x43},
               {kB0Call42, kB0CallVector, 0x42},        {kA0CallAB, kA0CallVector, 0xAB},
               {kA0CallAC, kA0CallVector, 0xAC},        {kB0Call50, kB0CallVector, 0x50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stub);
    HwHarness h(all());
    h.stub(c.vector, 0x31);
    const HwRun run = h.call(c.stub, {1, 2, 3, 4});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t2], c.vector);
    EXPECT_EQ(run.calls[0].gpr[t1], c.number);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(run.calls[0].a[i], i + 1);
    EXPECT_EQ(run.reg(v0), 0x31u);
  }
}

TEST(CardCallStubs, TheSectorRequestAndTheServiceCopies) {
  HwHarness h(all());
  h.stub(kB0CallVector, [](CPUState& c) { c.gpr[v0] = c.gpr[t1] == 0x50 ? 0x11 : 0x22; });
  h.stub(kB0Call4E, 0x77);
  HwRun run = h.call(kMemCardAcknowledge, {0x10, 9, 9});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{kB0Call50, kB0CallVector, kB0Call4E}));
  EXPECT_EQ(run.calls[1].a[0], 0x10u);
  EXPECT_EQ(run.calls[2].a[0], 0x10u);
  EXPECT_EQ(run.calls[2].a[1], 63u);
  EXPECT_EQ(run.calls[2].a[2], 0u);
  EXPECT_EQ(run.reg(v0), 0x77u);
  const auto report = h.call_restarting(kMemCardAcknowledge, {0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  for (uint32_t t : {kMemCardServiceStartCore, kMemCardServiceStartSecond, kMemCardServiceStopCore}) h.stub(t, 0);
  h.stub(kA0Call70, 0x70);
  run = h.call(kMemCardServiceStartCopy, {0x1234});
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{kMemCardServiceStartCore, kMemCardServiceStartSecond, kA0Call70}));
  EXPECT_EQ(run.calls[0].a[0], 0x1234u);
  EXPECT_EQ(run.reg(v0), 0x70u);
  run = h.call(kMemCardServiceStopCopy);
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{kMemCardServiceStopCore}));
  EXPECT_EQ(run.reg(v0), 0u);
}

TEST(CardCallStubs, TheServiceCopiesSurviveRestarts) {
  HwHarness h(all());
  for (uint32_t t : {kMemCardServiceStartCore, kMemCardServiceStartSecond, kMemCardServiceStopCore, kA0Call70}) h.stub(t, 0);
  for (uint32_t entry : {kMemCardServiceStartCopy, kMemCardServiceStopCopy}) {
    const auto report = h.call_restarting(entry, {5});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace card_call_stubs_test
