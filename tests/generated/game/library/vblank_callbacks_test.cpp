// The vertical-blank callbacks: the module's start, the handler's count and
// slot order, the slot setter's result and its write of changes only, and the
// zero fill.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace vblank_callbacks_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSlots = 0x800A56D8u, kVblankCount = 0x800A56F8u, kStartRegPtr = 0x800A56FCu;
constexpr uint32_t kStart = 0x800851A0u, kHandler = 0x800851F8u, kSetSlot = 0x80085264u, kZeroFill = 0x80085290u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_800851A0", "func_800851F8", "func_80085264", "func_80085290"}) v.push_back(registered(n));
  return v;
}

TEST(GameLibVblankCallbacks, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameLibVblankCallbacks, StartClearsCountAndSlotsAndInstallsTheHandler) {
  constexpr uint32_t kReg = 0x80120000u;
  HwHarness h(all());
  h.write32(kStartRegPtr, kReg);
  h.write32(kVblankCount, 99);
  for (uint32_t i = 0; i < 9; i++) h.write32(kSlots + 4 * i, 0x80130000u + i);  // the ninth word is the count
  h.write32(kVblankCount, 99);
  h.stub(0x80084A40u, 0);
  const HwRun run = h.call(kStart);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.cpu.gpr[2], kSetSlot);
  EXPECT_EQ(h.read32(kReg), 0x100u);
  EXPECT_EQ(h.read32(kVblankCount), 0u);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read32(kSlots + 4 * i), 0u) << i;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0u);
  EXPECT_EQ(run.calls[0].a[1], kHandler);
}

TEST(GameLibVblankCallbacks, TheHandlerCountsFirstThenCallsFilledSlotsInOrder) {
  HwHarness h(all());
  h.write32(kVblankCount, 41);
  for (uint32_t i = 0; i < 8; i++) h.write32(kSlots + 4 * i, 0);
  h.write32(kSlots + 4 * 4, 0x80131000u);
  h.write32(kSlots + 4 * 2, 0x80130000u);
  std::vector<uint32_t> seen_count;
  h.stub(0x80130000u, [&](CPUState&) { seen_count.push_back(h.read32(kVblankCount)); });
  h.stub(0x80131000u, [&](CPUState&) { seen_count.push_back(h.read32(kVblankCount)); });
  const HwRun run = h.call(kHandler);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, 0x80130000u);
  EXPECT_EQ(run.calls[1].target, 0x80131000u);
  EXPECT_EQ(seen_count, (std::vector<uint32_t>{42, 42}));
  // With no slot filled it still counts.
  for (uint32_t i = 0; i < 8; i++) h.write32(kSlots + 4 * i, 0);
  EXPECT_TRUE(h.call(kHandler).calls.empty());
  EXPECT_EQ(h.read32(kVblankCount), 43u);
  h.write32(kSlots + 4 * 7, 0x80130000u);
  const auto report = h.call_restarting(kHandler);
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
    const HwRun run = h.call(kSetSlot, {c.slot, c.routine});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], c.before);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read32(kSlots + 4 * i), i == c.slot ? c.routine : 0x1111u);
  }
}

TEST(GameLibVblankCallbacks, ZeroFillStoresExactlyCountWords) {
  constexpr uint32_t kArea = 0x80100000u;
  for (uint32_t count : {0u, 1u, 5u}) {
    SCOPED_TRACE(count);
    HwHarness h(all());
    for (uint32_t i = 0; i < 8; i++) h.write32(kArea + 4 * i, 0xAAAAAAAAu);
    const HwRun run = h.call(kZeroFill, {kArea + 4, count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kArea), 0xAAAAAAAAu);
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(h.read32(kArea + 4 + 4 * i), i < count ? 0u : 0xAAAAAAAAu) << i;
  }
}

}  // namespace vblank_callbacks_test
