// The vertical-blank callbacks: the module's start, the handler's count and
// slot order, the slot setter's result and its write of changes only, and the
// zero fill.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace vblank_callbacks_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSlots = 0x800A56D8u, kStartRegPtr = 0x800A56FCu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/vblank_callbacks"); }

TEST(GameLibVblankCallbacks, StartClearsCountAndSlotsAndInstallsTheHandler) {
  constexpr uint32_t kReg = 0x80120000u;
  HwHarness h(all());
  h.write32(kStartRegPtr, kReg);
  h.write32(kGameVblankCount, 99);
  for (uint32_t i = 0; i < 9; i++) h.write32(kSlots + 4 * i, 0x80130000u + i);  // the ninth word is the count
  h.write32(kGameVblankCount, 99);
  h.stub(kIrqCallSetHandler, 0);
  const HwRun run = h.call(kVblankCallbacksStart);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kSetVblankCallback);
  EXPECT_EQ(h.read32(kReg), 0x100u);
  EXPECT_EQ(h.read32(kGameVblankCount), 0u);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read32(kSlots + 4 * i), 0u) << i;
  // The module's zero fill (a function under test), then the handler's installation.
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kVblankZeroFill);
  EXPECT_EQ(run.calls[0].a[0], kSlots);
  EXPECT_EQ(run.calls[0].a[1], 8u);
  EXPECT_EQ(run.calls[1].target, kIrqCallSetHandler);
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[1].a[1], kVblankHandler);
}

TEST(GameLibVblankCallbacks, TheHandlerCountsFirstThenCallsFilledSlotsInOrder) {
  HwHarness h(all());
  h.write32(kGameVblankCount, 41);
  for (uint32_t i = 0; i < 8; i++) h.write32(kSlots + 4 * i, 0);
  h.write32(kSlots + 4 * 4, 0x80131000u);
  h.write32(kSlots + 4 * 2, 0x80130000u);
  std::vector<uint32_t> seen_count;
  h.stub(0x80130000u, [&](CPUState&) { seen_count.push_back(h.read32(kGameVblankCount)); });
  h.stub(0x80131000u, [&](CPUState&) { seen_count.push_back(h.read32(kGameVblankCount)); });
  const HwRun run = h.call(kVblankHandler);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, 0x80130000u);
  EXPECT_EQ(run.calls[1].target, 0x80131000u);
  EXPECT_EQ(seen_count, (std::vector<uint32_t>{42, 42}));
  // With no slot filled it still counts.
  for (uint32_t i = 0; i < 8; i++) h.write32(kSlots + 4 * i, 0);
  EXPECT_TRUE(h.call(kVblankHandler).calls.empty());
  EXPECT_EQ(h.read32(kGameVblankCount), 43u);
  h.write32(kSlots + 4 * 7, 0x80130000u);
  const auto report = h.call_restarting(kVblankHandler);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibVblankCallbacks, TheSlotSetterReturnsThePreviousRoutine) {
  struct Case {
    uint32_t slot, before, routine;
  } cases[] = {{4, 0x80130000u, 0x80131000u}, {4, 0x80130000u, 0x80130000u}, {7, 0x80130000u, 0}, {0, 0, 0x80132000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    HwHarness h(all());
    for (uint32_t i = 0; i < 8; i++) h.write32(kSlots + 4 * i, i == c.slot ? c.before : 0x1111u);
    const HwRun run = h.call(kSetVblankCallback, {c.slot, c.routine});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.before);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read32(kSlots + 4 * i), i == c.slot ? c.routine : 0x1111u);
  }
}

TEST(GameLibVblankCallbacks, ZeroFillStoresExactlyCountWords) {
  constexpr uint32_t kArea = 0x80100000u;
  for (uint32_t count : {0u, 1u, 5u}) {
    SCOPED_TRACE(count);
    HwHarness h(all());
    for (uint32_t i = 0; i < 8; i++) h.write32(kArea + 4 * i, 0xAAAAAAAAu);
    const HwRun run = h.call(kVblankZeroFill, {kArea + 4, count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kArea), 0xAAAAAAAAu);
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(h.read32(kArea + 4 + 4 * i), i < count ? 0u : 0xAAAAAAAAu) << i;
  }
}

}  // namespace vblank_callbacks_test
