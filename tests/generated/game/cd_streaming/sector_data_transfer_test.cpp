// Sector data by DMA channel 3 through the registers the game's tables name:
// the set-up writes in order, the data wait, the waited and the chopped
// start, and the wrappers' inverted results.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sector_data_transfer_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kSetA = 0x800A64B4u, kSetB = 0x800A64D4u;
// Stand-in registers in RAM, one word apart: the routines must go through the tables.
constexpr uint32_t kRegs = 0x80150000u;
constexpr uint32_t kIndex = kRegs, kRequest = kRegs + 0x10, kCommon = kRegs + 0x20, kBus = kRegs + 0x30,
                   kControl = kRegs + 0x40, kChannel = kRegs + 0x50, kAddress = kRegs + 0x60, kBlock = kRegs + 0x70;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/sector_data_transfer"); }

// The data flag rises at the `data_at`-th pass of the first poll, the running
// bit falls at the `done_at`-th pass of the second.
struct Dma {
  HwHarness* h = nullptr;
  uint32_t data_at, done_at, passes = 0;
  HwHarnessOptions options() {
    HwHarnessOptions o;
    o.on_loop_point = [this](uint32_t) {
      passes++;
      if (passes == data_at) h->write8(kIndex, 0x40 | h->read8(kIndex));
      if (passes == data_at + done_at) h->write32(kChannel, h->read32(kChannel) & ~0x01000000u);
    };
    return o;
  }
  void tables(HwHarness& hh) {
    h = &hh;
    for (uint32_t set : {kSetA, kSetB}) {
      const uint32_t regs[8] = {kIndex, kRequest, kCommon, kBus, kControl, kChannel, kAddress, kBlock};
      for (uint32_t i = 0; i < 8; i++) hh.write32(set + 4 * i, regs[i]);
    }
    hh.write8(kIndex, 0x18);
    hh.write32(kControl, 0x00000007u);
    hh.write32(kCommon, 0);
  }
};

TEST(CdSectorDma, TheWaitedTransfer) {
  struct Case {
    uint32_t words, data_at, done_at;
  } cases[] = {{3, 1, 1}, {512, 4, 3}, {512, 1, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_at * 100 + c.done_at);
    Dma d{nullptr, c.data_at, c.done_at};
    HwHarness h(all(), d.options());
    d.tables(h);
    const HwRun run = h.call(kStreamDmaSectorWait, {0x80120000u, c.words});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read8(kIndex), 0x40u);  // index 0 selected, then the data flag
    EXPECT_EQ(h.read8(kRequest), 0x80u);
    EXPECT_EQ(h.read32(kBus), 0x00020943u);
    EXPECT_EQ(h.read32(kCommon), 0x1325u);
    EXPECT_EQ(h.read32(kControl), 0x8007u);
    EXPECT_EQ(h.read32(kAddress), 0x80120000u);
    EXPECT_EQ(h.read32(kBlock), c.words | 0x10000u);
    EXPECT_EQ(h.read32(kChannel), 0x10000000u);  // started, then seen finished
    // Returned only after both waits: one pass per poll that found nothing.
    EXPECT_EQ(d.passes, c.data_at + c.done_at);
    EXPECT_GE(run.loop_points, c.data_at + c.done_at);
  }
  // More passes cost more: each pass reads the port at least.
  uint64_t cycles[2];
  for (int i = 0; i < 2; i++) {
    Dma d{nullptr, i ? 21u : 1u, 1};
    HwHarness h(all(), d.options());
    d.tables(h);
    cycles[i] = h.call(kStreamDmaSectorWaitWorker, {0x80120000u, 3}).cycles;
  }
  EXPECT_GE(cycles[1] - cycles[0], 20u * 5);
}

TEST(CdSectorDma, TheChoppedTransferIsOnlyStarted) {
  Dma d{nullptr, 2, 1000};
  HwHarness h(all(), d.options());
  d.tables(h);
  const HwRun run = h.call(kStreamDmaSectorStart, {0x80120000u, 512});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(h.read32(kBus), 0x21020843u);
  EXPECT_EQ(h.read32(kCommon), 0x1325u);
  EXPECT_EQ(h.read32(kControl), 0x8007u);
  EXPECT_EQ(h.read32(kBlock), 512u | 0x10000u);
  EXPECT_EQ(h.read32(kChannel), 0x11400100u);  // still running
  EXPECT_EQ(d.passes, 2u);
  // The worker's own result, and the value read back left in its frame.
  Dma w{nullptr, 1, 1000};
  HwHarness hw(all(), w.options());
  w.tables(hw);
  const HwRun worker = hw.call(kStreamDmaSectorStartWorker, {0x80120000u, 3});
  EXPECT_EQ(worker.reg(v0), 0u);
  EXPECT_EQ(hw.read32(HwHarness::kStackTop - 8), 0x11400100u);
}

}  // namespace sector_data_transfer_test
