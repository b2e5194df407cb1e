// Controller requests: mode and lock (negatives left alone, changes restart
// the link), the vibration setting (a negative one always rewritten), the
// requests gated by vibration, the auto-repeat set-up and switch-off, the
// single-button repeat and the bit count.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace pad_requests_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPort1 = kPadRecords, kPort2 = kPadRecords + 94;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/services/pad_requests"); }

void running(HwHarness& h, uint32_t record) {
  h.write8(record + 48, 4);
  h.write8(record + 49, 1);
}

TEST(GamePadRequests, ModeLockAndVibrationRestartTheLinkOnlyOnChange) {
  struct Case {
    const char* what;
    uint32_t entry, a1, a2;
    uint32_t mode, lock, vibration, state;
  } cases[] = {
      {"lock only", kSetPadMode, 0xFFFFFFFFu, 1, 0, 1, 0, 0},
      {"mode only", kSetPadMode, 0x10001u, 0xFFFF, 1, 0, 0, 0},
      {"both unchanged", kSetPadMode, 0, 0, 0, 0, 0, 4},
      {"vibration on", kSetPadVibration, 1, 0, 0, 0, 1, 3},
      {"vibration unchanged", kSetPadVibration, 0, 0, 0, 0, 0, 4},
      {"negative vibration", kSetPadVibration, 0xFFFF, 0, 0, 0, 0xFFFF, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    running(h, kPort2);
    const HwRun run = h.call(c.entry, {0x10001u, c.a1, c.a2});  // index 1 from the low halfword
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read16(kPort2 + 52), c.mode);
    EXPECT_EQ(h.read16(kPort2 + 54), c.lock);
    EXPECT_EQ(h.read16(kPort2 + 56), c.vibration);
    EXPECT_EQ(h.read8(kPort2 + 48), c.state);
    EXPECT_EQ(h.read8(kPort2 + 49), c.state == 4 ? 1u : 0u);
    EXPECT_EQ(h.read8(kPort1 + 48), 0u);
  }
  // A negative setting compares unequal even with 0xFFFF stored: rewritten, restarted again.
  HwHarness h(all());
  h.write16(kPort1 + 56, 0xFFFF);
  running(h, kPort1);
  ASSERT_TRUE(h.call(kSetPadVibration, {0, 0xFFFFFFFFu}).completed);
  EXPECT_EQ(h.read8(kPort1 + 48), 3u);
}

TEST(GamePadRequests, VibrationRequestsAndAutoRepeatSetUp) {
  for (uint32_t vibration : {0u, 1u}) {
    HwHarness h(all());
    h.write16(kPort1 + 56, vibration);
    h.write8(kPort1 + 92, 0x11);
    h.write8(kPort1 + 93, 0x22);
    ASSERT_TRUE(h.call(kSetPadMotor1, {0, 0x1FF}).completed);
    ASSERT_TRUE(h.call(kSetPadMotor2, {0, 0x1AB}).completed);
    EXPECT_EQ(h.read8(kPort1 + 92), vibration ? 0xFFu : 0x11u);
    EXPECT_EQ(h.read8(kPort1 + 93), vibration ? 0xABu : 0x22u);
  }
  HwHarness h(all());
  ASSERT_TRUE(h.call(kSetPadRepeat, {1, 0x1F000u, 0x20005u}).completed);
  EXPECT_EQ(h.read16(kPort2 + 60), 5u);
  EXPECT_EQ(h.read16(kPort2 + 62), 0xF000u);
  h.write16(kPort1 + 60, 9);
  h.write16(kPort1 + 62, 9);
  const HwRun run = h.call(kPadRepeatOff);
  ASSERT_TRUE(run.completed) << run.missing;
  for (uint32_t record : {kPort1, kPort2}) {
    EXPECT_EQ(h.read16(record + 60), 0u);
    EXPECT_EQ(h.read16(record + 62), 0u);
  }
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].a[0], 0u);
  EXPECT_EQ(run.calls[1].a[0], 1u);
}

TEST(GamePadRequests, BitCountStopsAtTwo) {
  struct Case {
    uint32_t bits, want;
  } cases[] = {{0, 0}, {0x0100, 1}, {0x8001, 2}, {0xFFFF, 2}, {0x30000u, 0}, {0x18000u, 1}};
  HwHarness h(all());
  for (const Case& c : cases) EXPECT_EQ(h.call(kCountBitsToTwo, {c.bits}).reg(v0), c.want) << c.bits;
}

TEST(GamePadRequests, SingleButtonRepeat) {
  struct Case {
    const char* what;
    uint32_t held, frames;
    std::vector<uint32_t> added;  // per call, what +70 gained
  } cases[] = {
      {"Up held, 3 frames", 0x1000, 3, {0, 0, 0x1000, 0, 0, 0x1000}},
      {"Up and Right held", 0x3000, 3, {0, 0, 0, 0, 0, 0}},
      {"frames 0", 0x1000, 0, {0x1000, 0x1000, 0x1000}},
      {"frames negative", 0x1000, 0xFFFF, {0x1000, 0x1000}},
      {"outside the mask", 0x0040, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write16(kPort1 + 68, c.held);
    std::vector<uint32_t> added;
    for (size_t i = 0; i < c.added.size(); i++) {
      h.write16(kPort1 + 70, 0);  // the decode's new presses of this frame: none
      const HwRun run = h.call(kPadSingleRepeat, {0, 0xF000, c.frames});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      added.push_back(h.read16(kPort1 + 70));
    }
    EXPECT_EQ(added, c.added);
  }
  // A button newly pressed this frame is not repeated.
  HwHarness h(all());
  h.write16(kPort1 + 68, 0x1000);
  h.write16(kPort1 + 70, 0x1000);
  h.write16(kPort1 + 66, 7);
  ASSERT_TRUE(h.call(kPadSingleRepeat, {0, 0xF000, 1}).completed);
  EXPECT_EQ(h.read16(kPort1 + 66), 0u);
  const auto report = h.call_restarting(kPadSingleRepeat, {0, 0xF000, 1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace pad_requests_test
