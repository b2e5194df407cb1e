// The tick rate: the flag and mode stored, rates outside the cases, each of
// the six cases by display standard; and the tempo ramp step.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace tick_rate_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace seq_record;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kModeTable = 0x80011D34u;
constexpr uint32_t kCases[6] = {kSetTickModeRate50,  kSetTickModeRate60,      kSetTickModeRate120,
                                kSetTickModeRate240, kSetTickModeDisplayRate, kSetTickModeDisplayRate2};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/tick_rate"); }

TEST(SpuTickRate, ModesRatesAndTheSixCases) {
  struct Case {
    uint32_t arg, display, table_case;  // the case mode 0..5 is sent to (by the table word)
    uint32_t flag, mode, rate;
  } cases[] = {
      {100, 0, 0, 0, 100, 100},
      {0x1064, 0, 0, 1, 100, 100},
      {0x80000000u, 0, 0, 0, 0x80000000u, 60},
      {0x1000, 0, 0, 1, 50, 50},
      {0x1000, 1, 0, 1, 5, 50},
      {0x1000, 0, 1, 1, 5, 60},
      {0x1000, 1, 1, 1, 60, 60},
      {0x1002, 0, 2, 1, 2, 120},
      {3, 1, 3, 0, 3, 240},
      {0x1000, 0, 4, 1, 0, 60},
      {0x1000, 1, 4, 1, 0, 50},
      {5, 1, 5, 0, 5, 50},
      {5, 0, 5, 0, 5, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.arg << " display " << c.display << " case " << c.table_case);
    HwHarness h(all());
    for (uint32_t m = 0; m < 6; m++) h.write32(kModeTable + 4 * m, kCases[c.table_case]);
    h.stub(kGetVideoMode, c.display);
    h.write32(kSeqTicksPerSecond, 0xEEEE);
    const HwRun run = h.call(kSetTickMode, {c.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(kNoTimerFlag), c.flag);
    EXPECT_EQ(h.read32(kTickMode), c.mode);
    EXPECT_EQ(h.read32(kSeqTicksPerSecond), c.rate);
  }
  HwHarness h(all());
  for (uint32_t m = 0; m < 6; m++) h.write32(kModeTable + 4 * m, kCases[m]);
  h.stub(kGetVideoMode, 1);
  const auto report = h.call_restarting(kSetTickMode, {0x1004});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

constexpr uint32_t kRecords = 0x80120000u, kRec = kRecords;  // slot 0, index 0

struct Ramp {
  HwHarness h{all()};
  Ramp(int16_t interval, uint32_t calls, uint32_t tempo, uint32_t target) {
    h.write32(kSeqSlotTable, kRecords);
    h.write16(kRec + kTempoInterval, static_cast<uint16_t>(interval));
    h.write32(kRec + kTempoRampCalls, calls);
    h.write32(kRec + kTempo, tempo);
    h.write32(kRec + kTempoRampTarget, target);
    h.write16(kRec + kResolution, 480);
    h.write32(kSeqTicksPerSecond, 60);
    h.write32(kRec + kFlags, 0xC1);
  }
  uint32_t step() {
    h.write16(kRec + kStep, 0xBEEF);
    EXPECT_TRUE(h.call(kTempoRampStep, {0, 0}).completed);
    return h.read16(kRec + kStep);
  }
};

TEST(SpuTickRate, TempoRampByInterval) {
  Ramp r(4, 8, 120, 100);
  std::vector<uint32_t> tempos, steps;
  for (int i = 0; i < 4; i++) {
    steps.push_back(r.step());
    tempos.push_back(r.h.read32(kRec + kTempo));
  }
  // Calls leaving 7, 6, 5 change nothing; the one leaving 4 lowers the tempo.
  EXPECT_EQ(tempos, (std::vector<uint32_t>{120, 120, 120, 119}));
  EXPECT_EQ(steps, (std::vector<uint32_t>{0xBEEF, 0xBEEF, 0xBEEF, 480 * 119 * 10 / 3600}));
  EXPECT_EQ(r.h.read32(kRec + kFlags), 0xC1u);
  Ramp up(-5, 10, 100, 112);
  up.step();
  EXPECT_EQ(up.h.read32(kRec + kTempo), 105u);
  up.step();
  EXPECT_EQ(up.h.read32(kRec + kTempo), 110u);
  EXPECT_EQ(up.h.read32(kRec + kFlags), 0xC1u);
  up.step();
  EXPECT_EQ(up.h.read32(kRec + kTempo), 112u);  // clamped at the target, which ends the ramp
  EXPECT_EQ(up.h.read32(kRec + kFlags), 0x01u);
}

TEST(SpuTickRate, TempoRampStepAndEnd) {
  Ramp r(-1, 5, 120, 120);
  EXPECT_EQ(r.step(), 160u);  // 480 x 120 x 10 / 3600
  EXPECT_EQ(r.h.read32(kRec + kFlags), 0x01u);  // at the target
  Ramp zero(-1, 5, 120, 90);
  zero.h.write16(kRec + kResolution, 0);
  EXPECT_EQ(zero.step(), 1u);  // a step of 0 is stored as 1
  Ramp last(-1, 1, 120, 90);
  last.step();
  EXPECT_EQ(last.h.read32(kRec + kFlags), 0x01u);  // the count reached 0
  Ramp over(-1, 0, 120, 90);
  EXPECT_EQ(over.step(), 0xBEEFu);  // a count already 0: only the ramp ends
  EXPECT_EQ(over.h.read32(kRec + kTempo), 120u);
  EXPECT_EQ(over.h.read32(kRec + kFlags), 0x01u);
  EXPECT_EQ(over.h.read32(kRec + kTempoRampCalls), 0xFFFFFFFFu);
}

}  // namespace tick_rate_test
