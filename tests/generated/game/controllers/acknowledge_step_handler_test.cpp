// The card transfer's acknowledge verifier and step handler: the block
// transfer's detour, the outcome of each engine result, the repeat and the
// tear-down left in the registers.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace acknowledge_step_handler_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kIrq = 0x80100200u, kSio = 0x80100300u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/acknowledge_step_handler"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(GameCardAckVerifier, NeedsBitSevenEnabledAndPending) {
  struct Case {
    uint32_t mask, status, want;
  };
  for (const Case& c : {Case{0x80, 0x80, 1}, Case{0xFF, 0xFFFF, 1}, Case{0x7F, 0x80, 0}, Case{0x80, 0x7F, 0},
                        Case{0, 0, 0}}) {
    SCOPED_TRACE(c.mask * 0x10000 + c.status);
    HwHarness h(all());
    h.write32(kCardIStatPtr, kIrq);
    h.write32(kIrq, c.status);
    h.write32(kIrq + 4, c.mask);
    const HwRun run = h.call(kCardAckVerifier);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
  }
}

struct AckFixture {
  HwHarness h{all()};
  explicit AckFixture(uint32_t repeat = 0, uint32_t block = 0) {
    h.write32(kCardSioPtr, kSio);
    h.write16(kSio + 10, 0x1003);
    h.write32(kCardStepIStatPtr, kIrq);
    h.write32(kIrq, 0x80);
    h.write32(kIrq + 4, 0x81);
    h.write32(kCardStatus, 4);
    h.write32(kCardPhase, 3);
    h.write32(kCardPortCode, 0x10);
    h.write32(kCardRepeatCount, repeat);
    h.write32(kCardBlockCount, block);
    h.write32(kCardBlockCallMode, 0);
  }
};

TEST(GameCardAckHandler, BlockTransferRunsInPlaceOfAStep) {
  AckFixture s(0, 5);
  uint32_t mode_seen = 99;
  s.h.stub(kCardBlockHandler, [&](CPUState&) { mode_seen = s.h.read32(kCardBlockCallMode); });
  const HwRun run = s.h.call(kCardAckHandler);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kCardBlockHandler}));
  EXPECT_EQ(mode_seen, 1u);
  EXPECT_EQ(s.h.read32(kCardBlockCallMode), 0u);
  EXPECT_EQ(s.h.read32(kCardStatus), 4u);
  EXPECT_EQ(s.h.read32(kCardPhase), 3u);
  EXPECT_EQ(run.reg(v0), 0u);
}

TEST(GameCardAckHandler, OutcomeOfEachEngineResult) {
  struct Case {
    uint32_t result, repeat, status, repeat_after, phase;
    bool ended;
  };
  for (const Case& c : {Case{0, 0, 4, 0, 4, false}, Case{1, 0, 0x41, 0, 0, true}, Case{1, 2, 2, 1, 0, true},
                        Case{static_cast<uint32_t>(-1000), 0, 0x21, 0, 0, true},
                        Case{static_cast<uint32_t>(-2000), 3, 0x21, 3, 0, true}}) {
    SCOPED_TRACE(static_cast<int32_t>(c.result) * 10 + static_cast<int32_t>(c.repeat));
    AckFixture s(c.repeat);
    uint32_t phase_seen = 0;
    s.h.stub(kCardStepEngine, [&](CPUState& cpu) {
      phase_seen = s.h.read32(kCardPhase);
      cpu.gpr[v0] = c.result;
    });
    s.h.stub(kCardArm, 1);
    s.h.stub(kC0Call03, 0x55);
    const HwRun run = s.h.call(kCardAckHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(phase_seen, 4u);
    std::vector<uint32_t> want{kCardStepEngine};
    if (c.result == 1 && c.repeat) want.push_back(kCardArm);
    if (c.ended) want.push_back(kC0Call03);
    EXPECT_EQ(targets(run), want);
    if (c.result == 1 && c.repeat) {
      EXPECT_EQ(run.calls[1].a[0], 0x10u);
    }
    if (c.ended) {
      EXPECT_EQ(run.calls.back().a[0], 1u);
      EXPECT_EQ(run.calls.back().a[1], kCardAckRecord);
    }
    EXPECT_EQ(s.h.read32(kCardStatus), c.status);
    EXPECT_EQ(s.h.read32(kCardRepeatCount), c.repeat_after);
    EXPECT_EQ(s.h.read32(kCardPhase), c.phase);
    EXPECT_EQ(s.h.read16(kSio + 10), c.ended ? 0u : 0x1003u);
    EXPECT_EQ(s.h.read32(kIrq), c.ended ? 0xFFFFFF7Fu : 0x80u);
    EXPECT_EQ(s.h.read32(kIrq + 4), c.ended ? 0x01u : 0x81u);
    EXPECT_EQ(run.reg(v0), 0u);
  }
}

TEST(GameCardAckHandler, RestartsAtEveryCall) {
  for (uint32_t result : {0u, 1u, 7u}) {
    AckFixture s(1);
    s.h.stub(kCardStepEngine, result);
    s.h.stub(kCardArm, 1);
    s.h.stub(kC0Call03, 0);
    const auto report = s.h.call_restarting(kCardAckHandler);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  AckFixture s(0, 1);
  s.h.stub(kCardBlockHandler, 0);
  const auto report = s.h.call_restarting(kCardAckHandler);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace acknowledge_step_handler_test
