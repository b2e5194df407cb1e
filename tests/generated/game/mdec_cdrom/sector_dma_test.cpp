// The sector DMA start and the word copy: an idle channel programmed in
// order (the channel's own registers are the console's), the interrupt
// enable byte by the flag, the wait for the drive's data, a channel that
// stays busy (65,537 reads, one report, the cost of a pass), and the copy's
// counts and the pointers it leaves.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/stream_fixture.h"
#include "tests/support/hw_harness.h"

namespace sector_dma_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace stream_fixture;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kMadr3 = 0x1F8010B0u, kBcr3 = 0x1F8010B4u, kChcr3 = 0x1F8010B8u, kDpcr = 0x1F8010F0u;
constexpr uint32_t kAddress = 0x80150000u;

std::vector<const HwFunction*> movers() { return parts({"sector_dma"}); }

// The console's DMA control leaves channel 3 disabled, so what is written to
// its control register stays there; the library's own enable goes to the
// stand-in.
void setup(HwHarness& h) {
  wire_fake_ports(h);
  h.write32(fake(sr::kDmaInterrupt), 0x7F00FF12u);
  h.write32(fake(sr::kDmaEnable), 0x00000001u);
  h.cpu().write_word(kDpcr, 0);
  h.stub(kGameFormattedPrint, 0);
}

std::vector<uint32_t> register_writes(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes) out.push_back(w.addr & 0x1FFFFFFFu);
  return out;
}

TEST(SectorDma, AnIdleChannelIsProgrammedAndStartedOnceTheDriveHasData) {
  struct Case {
    uint32_t flag, dicr;
  } cases[] = {{1, 0x7F08FF12u}, {0, 0x7F00FF12u}, {2, 0x7F00FF12u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    HwHarnessOptions opt;
    HwHarness* hp = nullptr;
    opt.on_loop_point = [&hp](uint32_t n) {
      if (n == 3) hp->write32(fake(sr::kCdIndexPort), sr::kDataWaiting);  // the drive's data arrives
    };
    HwHarness h(movers(), opt);
    hp = &h;
    setup(h);
    if (c.flag != 1) h.write32(fake(sr::kDmaInterrupt), 0x7F08FF12u);
    h.write32(fake(sr::kCdIndexPort), 0x18);
    const HwRun run = h.call(kCdDmaStart, {3, kAddress, 0, 504}, {0x11400100u, c.flag, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(run.loop_points, 3u);
    EXPECT_EQ(h.read32(fake(sr::kDmaInterrupt)), c.dicr);
    EXPECT_EQ(h.read32(fake(sr::kDmaEnable)), 0x00008001u);
    EXPECT_EQ(register_writes(run), (std::vector<uint32_t>{kMadr3, kBcr3, kChcr3}));
    EXPECT_EQ(run.io_writes[0].value, kAddress);
    EXPECT_EQ(run.io_writes[1].value, 504u);
    EXPECT_EQ(run.io_writes[2].value, 0x11400100u);
    // The control value read back, kept in the frame's sp+16.
    EXPECT_EQ(h.read32(HwHarness::kStackTop - 48 + 16), h.cpu().read_word(kChcr3));
  }
}

// A channel that stays busy: 65,537 reads, then the report with the control
// value read once more, and the transfer is programmed anyway. A pass is at
// least the guest loop's 9 instructions (one of them a load).
TEST(SectorDma, AChannelThatStaysBusyIsReportedOnceAndProgrammedAnyway) {
  HwHarness h(movers());
  setup(h);
  h.cpu().write_word(kChcr3, 0x01000000u);  // started, never enabled
  const HwRun run = h.call(kCdDmaStart, {3, kAddress, 0, 8}, {0x11000000u, 0, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x800119F4u);
  EXPECT_EQ(run.calls[0].a[1] & 0x01000000u, 0x01000000u);
  EXPECT_EQ(run.loop_points, 0x10000u);
  EXPECT_GE(run.cycles / 0x10000u, 9u);
  EXPECT_EQ(register_writes(run), (std::vector<uint32_t>{kMadr3, kBcr3, kChcr3}));
  EXPECT_EQ(run.io_writes[1].value, 8u);
}

TEST(SectorDma, TheWordCopy) {
  for (const uint32_t n : {0u, 1u, 8u, 504u}) {
    SCOPED_TRACE(n);
    HwHarness h(movers());
    constexpr uint32_t kFrom = 0x80150000u, kTo = 0x80160000u;
    for (uint32_t i = 0; i < 510; i++) {
      h.write32(kFrom + 4 * i, 0x10000000u + i);
      h.write32(kTo + 4 * i, 0xCCCCCCCCu);
    }
    const HwRun run = h.call(kWordCopy, {kTo, kFrom, n});
    ASSERT_TRUE(run.completed) << run.missing;
    for (uint32_t i = 0; i < 510; i++) EXPECT_EQ(h.read32(kTo + 4 * i), i < n ? 0x10000000u + i : 0xCCCCCCCCu) << i;
    EXPECT_EQ(run.reg(a0), kTo + 4 * n);
    EXPECT_EQ(run.reg(a1), kFrom + 4 * n);
  }
}

TEST(SectorDma, RestartsEndAsTheFirstRun) {
  HwHarness h(movers());
  setup(h);
  h.cpu().write_word(kChcr3, 0x01000000u);
  const auto report = h.call_restarting(kCdDmaStart, {3, kAddress, 0, 8}, {0x11000000u, 1, 0});
  EXPECT_GE(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sector_dma_test
