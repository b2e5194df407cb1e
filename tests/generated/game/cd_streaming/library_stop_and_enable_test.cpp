// Stopping the library's command processing (which drive states it ends),
// enabling it, the enabled word, and the four-byte parameter copy's cases.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace library_stop_and_enable_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/library_stop_and_enable"); }

TEST(CdLibraryStop, TheStopEndsStreamingAndWaitsButNotStartUpOrRecovery) {
  struct Case {
    uint32_t state, sub;
    bool ended;
  } cases[] = {{kBusy, kNothing, true},       {kBusy, kWaitPlayback, true}, {kBusy, kWaitReading, true},
               {kBusy, kRecovery, false},     {kBusy, kRecoveryFollowUp, false}, {kBusy, kStartUp, false},
               {kBusy, kCountdownWait, false}, {kReady, kWaitReading, false}, {kPolling, kNothing, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " sub " << c.sub);
    HwHarness h(all());
    h.write32(kEnabled, 1);
    h.write32(kTimeout, 77);
    h.write32(kRetryCount, 4);
    h.write32(kDriveState, c.state);
    h.write32(kSubState, c.sub);
    h.write32(kStep, kStepMotor);
    h.stub(kCdResetController, [&h](CPUState&) { EXPECT_EQ(h.read32(kEnabled), 0u); });
    const HwRun run = h.call(kStreamHalt);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(h.read32(kEnabled), 0u);
    EXPECT_EQ(h.read32(kTimeout), 0u);
    EXPECT_EQ(h.read32(kRetryCount), 0u);
    EXPECT_EQ(h.read32(kDriveState), c.ended ? kReady : c.state);
    EXPECT_EQ(h.read32(kSubState), c.ended ? kNothing : c.sub);
    EXPECT_EQ(h.read32(kStep), kStepMotor);
    EXPECT_EQ(h.call(kStreamEnabled).reg(v0), 0u);
    EXPECT_EQ(h.call(kStreamEnable).reg(v0), 1u);
    EXPECT_EQ(h.read32(kEnabled), 1u);
    EXPECT_EQ(h.call(kStreamEnabled).reg(v0), 1u);
  }
  HwHarness h(all());
  h.write32(kEnabled, 1);
  h.write32(kTimeout, 77);
  h.write32(kDriveState, kBusy);
  h.write32(kSubState, kWaitReading);
  h.stub(kCdResetController, 0);
  const auto report = h.call_restarting(kStreamHalt);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdLibraryStop, TheParameterCopy) {
  constexpr uint32_t kFrom = 0x80100001u, kTo = 0x80100103u;  // neither aligned
  struct Case {
    const char* what;
    uint32_t to, from;
    std::vector<uint8_t> at_to;
  } cases[] = {
      {"four bytes", kTo, kFrom, {0x11, 0x22, 0x33, 0x44, 0xEE}},
      {"no source: one 0 byte", kTo, 0, {0x00, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"no destination", 0, kFrom, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"neither", 0, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write_bytes(kFrom, {0x11, 0x22, 0x33, 0x44, 0x55});
    h.write_bytes(kTo, std::vector<uint8_t>(5, 0xEE));
    h.write8(0, 0x99);  // address 0 is written by no case
    const HwRun run = h.call(kStreamCopyParameters, {c.to, c.from});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read_bytes(kTo, 5), c.at_to);
    EXPECT_EQ(h.read8(0), 0x99u);
    if (c.to != 0 && c.from != 0) {
      EXPECT_EQ(run.reg(v0), 0u);
    }
  }
  HwHarness h(all());
  const auto report = h.call_restarting(kStreamCopyParameters, {kTo, kFrom});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace library_stop_and_enable_test
