// The GPU library's front: the full and light resets and what they leave in
// the state block, the setters with their traces and previous values, the
// display switch, the draw synchronisation and the byte fill.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace state_and_reset_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"state_and_reset"}); }

void setup(HwHarness& h) {
  wire_driver(h);
  // The limit tables per GPU type, as the image holds them.
  for (uint32_t t = 0; t < 3; t++) {
    h.write32(gpu_state::kWidthTable + 4 * t, 0xAB000000u | (1024 + t));
    h.write32(gpu_state::kHeightTable + 4 * t, 0xCD000000u | (512 + 512 * t));
  }
  // The block as some earlier run left it.
  for (uint32_t a = gpu_state::kGpuType; a < gpu_state::kGpuType + 128; a++) h.write8(a, 0x5A);
  h.stub(kGameFormattedPrint, 0);
  h.stub(kIrqCallStart, 0);
  h.stub(kA0Call49, 0);
  h.stub(kHook, 0);
  for (uint32_t slot : {gpu_driver::kWriteControl, gpu_driver::kReset, gpu_driver::kSync}) h.stub(slot_stub(slot), 0);
}

TEST(GpuLibraryReset, AFullResetRebuildsTheBlockAndReturnsTheGpuType) {
  struct Case {
    uint32_t mode, type;
    bool banner;
  } cases[] = {{0, 1, true}, {3, 0, true}, {5, 0, false}, {8, 2, true}};  // 8 is mode 0 with bit 3
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(all());
    setup(h);
    h.write32(gpu_state::kDriver, 0x8A120000u);  // the A0 call gets its low 24 bits
    h.stub(kGpuLowLevelReset, 0xFFFFFF00u | c.type);
    const HwRun run = h.call(kGpuReset, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.type);
    std::vector<uint32_t> order;
    for (const auto& call : run.calls) order.push_back(call.target);
    std::vector<uint32_t> want;
    if (c.banner) want.push_back(kGameFormattedPrint);
    for (uint32_t t : {kGpuByteFill, kIrqCallStart, kA0Call49, kGpuLowLevelReset, kGpuByteFill, kGpuByteFill})
      want.push_back(t);
    EXPECT_EQ(order, want);
    if (c.banner) {
      EXPECT_EQ(run.calls[0].a[0], 0x800115ECu);
      EXPECT_EQ(run.calls[0].a[1], 0x8009EE40u);
      EXPECT_EQ(run.calls[0].a[2], 0x8009EE88u);
    }
    EXPECT_EQ(calls_to(run, kA0Call49)[0].a[0], 0x00120000u);
    EXPECT_EQ(calls_to(run, kGpuLowLevelReset)[0].a[0], c.mode);
    EXPECT_EQ(h.read8(gpu_state::kGpuType), c.type);
    EXPECT_EQ(h.read8(gpu_state::kQueueMode), 1u);
    EXPECT_EQ(h.read8(gpu_state::kDebugLevel), 0u);
    EXPECT_EQ(h.read8(gpu_state::kDisplayModeFlag), 0u);
    EXPECT_EQ(h.read16(gpu_state::kVramWidth), 1024 + c.type);
    EXPECT_EQ(h.read16(gpu_state::kVramHeight), 512 + 512 * c.type);
    EXPECT_EQ(h.read32(gpu_state::kDrawPending), 0u);
    EXPECT_EQ(h.read32(gpu_state::kDrawDoneCallback), 0u);
    for (uint32_t a = gpu_state::kDrawEnvCopy; a < gpu_state::kDispEnvCopy + 20; a++) ASSERT_EQ(h.read8(a), 0xFFu) << a;
    // The rest of the 128 bytes is cleared, and nothing beyond them written.
    for (uint32_t a = gpu_state::kDispEnvCopy + 20; a < gpu_state::kGpuType + 128; a++) ASSERT_EQ(h.read8(a), 0u) << a;
    EXPECT_EQ(h.read32(gpu_state::kWidthTable), 0xAB000400u);
  }
}

TEST(GpuLibraryReset, ALightResetOnlyCallsTheDriversResetSlot) {
  for (uint32_t mode : {1u, 2u, 4u, 6u, 7u, 9u}) {
    for (uint32_t level : {0u, 2u}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " level " << level);
      HwHarness h(all());
      setup(h);
      h.write8(gpu_state::kDebugLevel, level);
      const std::vector<uint8_t> before = h.read_bytes(gpu_state::kBase, 0xB4);
      h.stub(slot_stub(gpu_driver::kReset), 0x77u);
      const HwRun run = h.call(kGpuReset, {mode});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(v0), 0x77u);
      ASSERT_EQ(run.calls.size(), level ? 2u : 1u);
      if (level) {
        EXPECT_EQ(run.calls[0].target, kHook);
        EXPECT_EQ(run.calls[0].a[0], 0x8001160Cu);
        EXPECT_EQ(run.calls[0].a[1], mode);
      }
      EXPECT_EQ(run.calls.back().target, slot_stub(gpu_driver::kReset));
      EXPECT_EQ(run.calls.back().a[0], 1u);
      EXPECT_EQ(h.read_bytes(gpu_state::kBase, 0xB4), before);
    }
  }
}

TEST(GpuLibraryReset, TheDebugLevelSetterKeepsTheLowByteAndAnnouncesANonZeroLevel) {
  struct Case {
    uint32_t arg, stored;
  } cases[] = {{0x100, 0}, {2, 2}, {0x301, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    HwHarness h(all());
    setup(h);
    h.write8(gpu_state::kDebugLevel, 3);
    h.write8(gpu_state::kGpuType, 1);
    h.write8(gpu_state::kDisplayModeFlag, 0x44);
    const HwRun run = h.call(kSetGpuDebugLevel, {c.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 3u);
    EXPECT_EQ(h.read8(gpu_state::kDebugLevel), c.stored);
    if (c.stored == 0) {
      EXPECT_TRUE(run.calls.empty());
      continue;
    }
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kHook);
    EXPECT_EQ(run.calls[0].a[0], 0x80011620u);
    EXPECT_EQ(run.calls[0].a[1], c.stored);
    EXPECT_EQ(run.calls[0].a[2], 1u);
    EXPECT_EQ(run.calls[0].a[3], 0x44u);
  }
}

TEST(GpuLibraryReset, ChangingTheQueueModeStopsTheDrawingAndRemovesTheDmaCallback) {
  struct Case {
    uint32_t arg, level;
    bool change;
  } cases[] = {{1, 0, false}, {0x101, 0, true}, {0, 0, true}, {1, 2, false}, {0, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.arg << " level " << c.level);
    HwHarness h(all());
    setup(h);
    h.write8(gpu_state::kQueueMode, 1);
    h.write8(gpu_state::kDebugLevel, c.level);
    h.stub(kIrqCallSetDmaCallback, 0);
    const HwRun run = h.call(kSetGpuQueueMode, {c.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read8(gpu_state::kQueueMode), c.arg & 0xFFu);
    std::vector<uint32_t> want;
    if (c.level >= 2) want.push_back(kHook);
    if (c.change) want.insert(want.end(), {slot_stub(gpu_driver::kReset), kIrqCallSetDmaCallback});
    std::vector<uint32_t> order;
    for (const auto& call : run.calls) order.push_back(call.target);
    EXPECT_EQ(order, want);
    if (c.level >= 2) {
      EXPECT_EQ(run.calls[0].a[1], c.arg);
    }
    if (c.change) {
      EXPECT_EQ(calls_to(run, slot_stub(gpu_driver::kReset))[0].a[0], 1u);
      const auto dma = calls_to(run, kIrqCallSetDmaCallback);
      EXPECT_EQ(dma[0].a[0], 2u);
      EXPECT_EQ(dma[0].a[1], 0u);
    }
  }
}

TEST(GpuLibraryReset, TheSettersReturnWhatWasThere) {
  HwHarness h(all());
  setup(h);
  h.write8(gpu_state::kDebugLevel, 7);
  HwRun run = h.call(kGpuDebugLevel);
  EXPECT_EQ(run.reg(v0), 7u);
  // The callback: the previous one back, the new one in place; traced from level 2.
  h.write32(gpu_state::kDrawDoneCallback, 0x8006CD1Cu);
  run = h.call(kSetDrawDoneCallback, {0});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0x8006CD1Cu);
  EXPECT_EQ(h.read32(gpu_state::kDrawDoneCallback), 0u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x80011660u);
  EXPECT_EQ(run.calls[0].a[1], 0u);
  h.write8(gpu_state::kDebugLevel, 1);
  run = h.call(kSetDrawDoneCallback, {0x80130000u});
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(h.read32(gpu_state::kDrawDoneCallback), 0x80130000u);
}

TEST(GpuLibraryReset, TheDisplaySwitchSendsItsWordAndInvalidatesTheCopyOnlyWhenOff) {
  struct Case {
    uint32_t arg, word;
    bool invalidates;
  } cases[] = {{0, 0x03000001u, true}, {5, 0x03000000u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    HwHarness h(all());
    setup(h);
    for (uint32_t i = 0; i < 20; i++) h.write8(gpu_state::kDispEnvCopy + i, i);
    h.write8(gpu_state::kDebugLevel, 2);
    h.stub(slot_stub(gpu_driver::kWriteControl), 0x1F801814u);
    const HwRun run = h.call(kSwitchDisplay, {c.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x1F801814u);
    const auto control = calls_to(run, slot_stub(gpu_driver::kWriteControl));
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].a[0], c.word);
    EXPECT_EQ(run.calls[0].a[0], 0x8001167Cu);  // the trace comes first
    for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(h.read8(gpu_state::kDispEnvCopy + i), c.invalidates ? 0xFFu : i);
  }
}

TEST(GpuLibraryReset, TheDrawSyncPassesItsModeToTheSyncSlot) {
  for (uint32_t level : {0u, 2u}) {
    HwHarness h(all());
    setup(h);
    h.write8(gpu_state::kDebugLevel, level);
    h.stub(slot_stub(gpu_driver::kSync), 0xFFFFFFFFu);
    const HwRun run = h.call(kDrawSync, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    ASSERT_EQ(run.calls.size(), level ? 2u : 1u);
    if (level) {
      EXPECT_EQ(run.calls[0].a[0], 0x80011690u);
      EXPECT_EQ(run.calls[0].a[1], 1u);
    }
    EXPECT_EQ(run.calls.back().a[0], 1u);
  }
}

TEST(GpuLibraryReset, TheByteFillWritesTheLowByteAndReturnsMinusOne) {
  HwHarness h(all());
  for (uint32_t i = 0; i < 8; i++) h.write8(0x80130000u + i, 0x11);
  HwRun run = h.call(kGpuByteFill, {0x80130001u, 0x1A5, 5});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read_bytes(0x80130000u, 8), (std::vector<uint8_t>{0x11, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0x11, 0x11}));
  run = h.call(kGpuByteFill, {0x80130000u, 0, 0});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read8(0x80130000u), 0x11u);
}

TEST(GpuLibraryReset, TheA0Call49StubLeavesForTheKernelWithItsArgument) {
  HwHarness h(all());
  h.stub(0xA0u, 0);
  const HwRun run = h.call(kA0Call49, {0x120000u});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[t1], 0x49u);
  EXPECT_EQ(run.calls[0].a[0], 0x120000u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
}

TEST(GpuLibraryReset, EveryRoutineThatCallsEndsAlikeWhenRestarted) {
  struct Case {
    uint32_t entry, arg, level;
  } cases[] = {{kGpuReset, 0, 0},          {kGpuReset, 1, 2},          {kSetGpuDebugLevel, 2, 0},
               {kSetGpuQueueMode, 0, 2},   {kSetDrawDoneCallback, 5, 2}, {kSwitchDisplay, 0, 2},
               {kDrawSync, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry);
    HwHarness h(all());
    setup(h);
    h.write8(gpu_state::kDebugLevel, c.level);
    h.write8(gpu_state::kQueueMode, 1);
    h.stub(kGpuLowLevelReset, 1);
    h.stub(kIrqCallSetDmaCallback, 0);
    const auto rep = h.call_restarting(c.entry, {c.arg});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace state_and_reset_test
