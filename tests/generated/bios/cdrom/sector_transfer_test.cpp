// The CD-ROM driver's sector transfers on the harness (all four driver files,
// the controller scripted): what the transfer start writes per sector and
// after the last, how far the address moves, the DMA line's test routine that
// counts finished transfers and its follow-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/generated/bios/cdrom/cdrom_driver_machine.h"

namespace sector_transfer_test {

using namespace cdrom_driver_machine;

constexpr uint32_t kDmaControl = 0x1F8010F0u, kDmaInterrupt = 0x1F8010F4u;
constexpr uint32_t kDma3Address = 0x1F8010B0u, kDma3Block = 0x1F8010B4u, kDma3Control = 0x1F8010B8u;
constexpr uint32_t kDest = 0x80140000u;

// The run's writes to the registers outside the controller, in order.
std::vector<std::pair<uint32_t, uint32_t>> bus_writes(const HwRun& run) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& w : run.io_writes) {
    const uint32_t a = w.addr & 0x1FFFFFFFu;
    if (a == 0x1F801018u || a == 0x1F801020u || (a >= 0x1F8010B0u && a <= 0x1F8010F4u)) out.push_back({a, w.value});
  }
  return out;
}

TEST(CdSectorTransfer, EachSectorIsRequestedAndStartedTheLastAlsoEndsTheRead) {
  struct Case {
    const char* what;
    uint32_t left, words;
    uint32_t left_after, advance;
    bool closing;
  } cases[] = {
      {"the only sector", 1, 0x200, 0, 2048, true},
      {"one of three, 2048 bytes", 3, 0x200, 2, 2048, false},
      {"the last, 2340 bytes", 1, 0x249, 0, 2340, true},
      {"2328 bytes", 2, 0x246, 1, 2328, false},
      {"after the last (a saved read asked once more)", 0, 0x200, 0xFFFFFFFEu, 2048, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.h.write32(kCdState, 0xF6u);
    m.h.write32(kCdSectorsLeft, c.left);
    m.h.write32(kCdBlockWords, c.words);
    m.h.write32(kCdDmaAddress, kDest);
    m.h.cpu().write_word(kDmaInterrupt, 0x00830000u);
    m.h.cpu().write_word(kDmaControl, 0x00009099u);
    const HwRun run = m.h.call(kCdTransferStart);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(m.h.read32(kCdSectorsLeft), c.left_after);
    EXPECT_EQ(m.h.read32(kCdDmaAddress), kDest + c.advance);
    const std::vector<std::pair<uint32_t, uint32_t>> bus = {
        {0x1F801018u, 0x00020943u}, {0x1F801020u, 0x0000132Cu},
        {kDmaInterrupt, 0x00830000u | 0x00880000u},  // no flag acknowledged
        {kDmaControl, 0x00009099u | 0x8000u},       {kDma3Address, kDest},
        {kDma3Block, 0x00010000u | c.words},        {kDma3Control, 0x11000000u}};
    EXPECT_EQ(bus_writes(run), bus);
    std::vector<std::string> controller = {"index=00", "request=00", "index=00", "request=80"};
    if (c.closing) controller.insert(controller.end(), {"index=00", "command=09"});
    EXPECT_EQ(controller_writes(run), controller);
    EXPECT_EQ(m.h.read32(kCdState), c.closing ? 0xFFFu : 0xF6u);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(CdSectorTransfer, TheReadsSectorsLandOneAfterAnother) {
  // Three data-ready interrupts of a three-sector read with transfer: the
  // addresses each transfer was started at, and the closing command once.
  Machine m;
  m.h.write32(kCdState, 0xFBu);
  m.h.write32(kCdSectorsLeft, 3);
  m.h.write32(kCdBlockWords, 0x249);
  m.h.write32(kCdDmaAddress, kDest);
  std::vector<uint32_t> starts;
  for (int i = 0; i < 3; i++) {
    const HwRun run = m.interrupt(1, {0x22});
    ASSERT_TRUE(run.completed);
    for (const auto& [a, v] : bus_writes(run))
      if (a == kDma3Address) starts.push_back(v);
  }
  EXPECT_EQ(starts, (std::vector<uint32_t>{kDest, kDest + 2340, kDest + 4680}));
  EXPECT_EQ(m.cd.commands, (std::vector<uint8_t>{0x09}));
  EXPECT_EQ(m.h.read32(kCdState), 0xFFFu);
  // A fourth data-ready (the drive goes on until command 0x09 is done) only
  // delivers 0x200 and requests no data.
  const HwRun late = m.interrupt(1, {0x22});
  EXPECT_EQ(b0_calls(late), deliveries({0x200u}));
  EXPECT_EQ(m.cd.requests.size(), 6u);
}

TEST(CdSectorTransfer, TheDmaTestCountsEveryPendingDmaInterruptAsOneTransfer) {
  struct Case {
    const char* what;
    uint32_t mask, status, outstanding;
    uint32_t result, outstanding_after;
    std::vector<TableCall> events;
  } cases[] = {
      {"line not enabled", 0, kDmaLine, 2, 0, 2, {}},
      {"line not pending", kDmaLine, 0, 2, 0, 2, {}},
      {"one of two", kDmaLine, kDmaLine, 2, 1, 1, {}},
      {"the last", kDmaLine | kCdLine, kDmaLine, 1, 1, 0, deliveries({0x10u})},
      {"none was outstanding", kDmaLine, kDmaLine, 0, 1, 0xFFFFFFFFu, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.h.write32(kCdBlocksLeft, c.outstanding);
    test_support::hw_set_interrupt_mask(c.mask);
    test_support::hw_set_interrupt_status(c.status);
    // Channels 2 and 3 enabled: the write keeps every enable bit and
    // acknowledges only channel 3's flag (bit 27, with bit 31).
    m.h.cpu().write_word(kDmaInterrupt, 0x008C0000u);
    const HwRun run = m.h.call(kCdDmaTest);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(m.h.read32(kCdBlocksLeft), c.outstanding_after);
    EXPECT_EQ(b0_calls(run), c.events);
    const auto bus = bus_writes(run);
    if (c.result) {
      ASSERT_EQ(bus.size(), 1u);
      EXPECT_EQ(bus[0].first, kDmaInterrupt);
      EXPECT_EQ(bus[0].second & 0xFF000000u, 0x88000000u);
      EXPECT_EQ(bus[0].second & 0x00FFFFFFu, m.h.cpu().read_word(kDmaInterrupt) & 0x00FFFFFFu);
    } else {
      EXPECT_TRUE(bus.empty());
    }
    EXPECT_EQ(test_support::hw_interrupt_status(), c.status);
  }
  Machine m;
  m.h.write32(kCdBlocksLeft, 1);
  test_support::hw_set_interrupt_mask(kDmaLine);
  test_support::hw_set_interrupt_status(kDmaLine);
  const auto rep = m.h.call_restarting(kCdDmaTest);
  EXPECT_GT(rep.restarts, 2u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
}

TEST(CdSectorTransfer, TheDmaFollowUpEndsTheInterruptOnlyWithItsExitFlag) {
  for (const uint32_t flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    Machine m;
    m.h.write32(kCdDmaExitFlag, flag);
    test_support::hw_set_interrupt_status(0x0Fu);
    const HwRun run = m.h.call(kCdDmaFollowUp, {1});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(test_support::hw_interrupt_status(), flag ? 0x07u : 0x0Fu);
    EXPECT_EQ(b0_calls(run).size(), flag ? 1u : 0u);
    if (flag) {
      EXPECT_EQ(b0_calls(run)[0].number, 0x17u);
      EXPECT_EQ(run.calls[0].ra, 0xA84u);
    }
  }
}

TEST(CdSectorTransfer, TheClosingCommandsCopyWritesItFromTheBaseInV0) {
  // Resumed at 0x8D8 (the last sector's block) with v0 = the controller's base.
  Machine m;
  m.h.cpu().gpr[v0] = 0x1F800000u;
  m.h.cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = m.h.run_from(0x8D8u);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(controller_writes(run), (std::vector<std::string>{"index=00", "command=09"}));
  EXPECT_EQ(m.h.read32(kCdState), 0xFFFu);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(run.reg(v1), 0xFFFu);
}

}  // namespace sector_transfer_test
