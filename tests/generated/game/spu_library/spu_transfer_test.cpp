// SPU RAM transfers: the DMA commands and the block count, the I/O path's
// chunks, waits and messages, the completion handler's two ways of signalling,
// the write and read entries and the direct read.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_transfer_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80124000u, kDma = 0x80125000u, kSource = 0x80126000u;
constexpr uint32_t kDirection = 0x800A59A8u, kTransferAddress = 0x800A5970u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/spu_transfer"); }

void prepare(HwHarness& h) {
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write32(0x800A595Cu, kDma);
  h.write32(0x800A5960u, kDma + 4);
  h.write32(0x800A5964u, kDma + 8);
  h.write32(0x800A5980u, 3);
  for (uint32_t t : {kSpuShortDelay, kGameFormattedPrint, kSpuBusRead, kSpuBusWrite, kB0Call07}) h.stub(t, 0);
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const auto& c : run.calls) t.push_back(c.target);
  return t;
}

TEST(SpuTransfer, CommandsAndBlockCounts) {
  struct Case {
    uint32_t bytes, blocks;
  } cases[] = {{0, 0}, {1, 1}, {64, 1}, {65, 2}, {0x7EFF0, 8128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HwHarness h(all());
    prepare(h);
    h.write32(0x800A5974u, 0);
    h.write16(kTransferAddress, 0x200);
    // The address register answers with what was set; the control register with the mode asked.
    h.write16(kRegs + 0x1A6, 0x200);
    h.write16(kRegs + 0x1AA, 0xC000);
    const HwRun run = h.call(kSpuWrite, {kSource, c.bytes});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.bytes);
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kSpuCommand, kSpuCommandBody, kSpuCommand, kSpuCommandBody,
                                                   kSpuCommand, kSpuCommandBody, kSpuBusWrite}));
    EXPECT_EQ(h.read16(kRegs + 0x1AA), 0xC020u);
    EXPECT_EQ(h.read32(kDirection), 0u);
    EXPECT_EQ(h.read32(kDma), kSource);
    EXPECT_EQ(h.read32(kDma + 4), (c.blocks << 16) | 0x10u);
    EXPECT_EQ(h.read32(kDma + 8), 0x01000201u);
    EXPECT_EQ(h.read32(0x800A59B0u), c.blocks);
  }
  HwHarness h(all());
  prepare(h);
  // Command 2 drops the low bits; other commands do nothing.
  EXPECT_EQ(h.call(kSpuCommand, {2, 0x1007}).reg(v0), 0u);
  EXPECT_EQ(h.read16(kTransferAddress), 0x200u);
  EXPECT_EQ(h.read16(kRegs + 0x1A6), 0x200u);
  h.write16(kRegs + 0x1AA, 0x1234);
  for (uint32_t cmd : {5u, 0xFFFFFFFFu}) EXPECT_EQ(h.call(kSpuCommand, {cmd, 1, 2}).reg(v0), 0u);
  EXPECT_EQ(h.read16(kRegs + 0x1AA), 0x1234u);
  // A read: direction 1, mode 0x30, channel control without the direction bit.
  h.write16(kRegs + 0x1A6, 0x200);
  const HwRun read = h.call(kSpuRead, {kSource, 100});
  EXPECT_EQ(read.reg(v0), 100u);
  EXPECT_EQ(h.read32(kDirection), 1u);
  EXPECT_EQ(h.read32(kDma + 8), 0x01000200u);
  EXPECT_EQ(h.read32(kDma + 4), (2u << 16) | 0x10u);
}

TEST(SpuTransfer, CommandWaitsAreBounded) {
  HwHarness h(all());
  prepare(h);
  h.write16(kTransferAddress, 0x200);
  h.write16(kRegs + 0x1A6, 0x1FF);  // never reaches the address
  HwRun run = h.call(kSpuCommand, {1});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFEu);
  EXPECT_EQ(h.read32(kDirection), 0u);  // written before the wait
  EXPECT_GE(run.cycles, 3840u * 6u);
  h.write16(kRegs + 0x1AA, 0);  // the mode never arrives
  h.write32(kDma + 8, 0);
  run = h.call(kSpuCommand, {3, kSource, 64});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFEu);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(h.read32(kDma + 8), 0u);  // nothing started
}

TEST(SpuTransfer, IoWriteInChunks) {
  struct Case {
    uint32_t bytes, halfwords, chunks;
  } cases[] = {{16, 8, 1}, {15, 8, 1}, {200, 100, 4}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HwHarness h(all());
    prepare(h);
    h.write32(kSpuRegisterBasePtr, 0x1F801C00u);  // the real SPU: its data register is a port
    h.write32(0x800A5974u, 1);
    h.write16(kTransferAddress, 0x200);
    const HwRun run = h.call(kSpuWrite, {kSource, c.bytes});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.bytes);
    uint32_t data = 0, delays = 0, prints = 0;
    for (const auto& w : run.io_writes) data += (w.addr & 0x1FFFFFFFu) == 0x1F801DA8u;
    for (const auto& call : run.calls) {
      delays += call.target == kSpuShortDelay;
      prints += call.target == kGameFormattedPrint;
    }
    EXPECT_EQ(data, c.halfwords);
    EXPECT_EQ(delays, 1 + 3 * c.chunks);
    EXPECT_EQ(prints, 0u);
  }
}

TEST(SpuTransfer, IoWaitsReportAndGoOn) {
  HwHarness h(all());
  prepare(h);
  h.write16(kRegs + 0x1AE, 0x0400);  // busy for ever; the final wait then matches at once
  const HwRun run = h.call(kSpuWriteIo, {kSource, 16});
  ASSERT_TRUE(run.completed) << run.missing;
  std::vector<uint32_t> texts;
  for (const auto& c : run.calls)
    if (c.target == kGameFormattedPrint) texts.push_back(c.a[1]);
  EXPECT_EQ(texts, (std::vector<uint32_t>{0x80011D74u}));
  EXPECT_GE(run.cycles, 3840u * 6u);
}

TEST(SpuTransfer, CompletionSignalsThroughCallbackOrEvent) {
  for (uint32_t callback : {0u, 0x80130000u}) {
    for (uint32_t direction : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << callback << "/" << direction);
      HwHarness h(all());
      prepare(h);
      h.stub(0x80130000u, 0);
      h.write32(0x800A5990u, callback);
      h.write32(kDirection, direction);
      h.write16(kRegs + 0x1AA, 0xC020);
      const HwRun run = h.call(kSpuTransferDone);
      ASSERT_TRUE(run.completed) << run.missing;
      std::vector<uint32_t> want;
      if (direction == 0) want.push_back(kSpuShortDelay);
      want.push_back(callback ? callback : kB0Call07);
      EXPECT_EQ(targets(run), want);
      if (!callback) {
        EXPECT_EQ(run.calls.back().a[0], 0xF0000009u);
        EXPECT_EQ(run.calls.back().a[1], 0x20u);
      }
      EXPECT_EQ(h.read16(kRegs + 0x1AA), 0xC000u);
    }
  }
}

TEST(SpuTransfer, DirectRead) {
  HwHarness h(all());
  prepare(h);
  h.write16(kTransferAddress, 0x77);
  const HwRun run = h.call(kSpuDirectRead, {kSource, 0x300, 0x10005});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kSpuShortDelay, kSpuShortDelay, kSpuBusRead}));
  EXPECT_EQ(h.read16(kRegs + 0x1A6), 0x300u);
  EXPECT_EQ(h.read16(kTransferAddress), 0x77u);
  EXPECT_EQ(h.read32(kDma), kSource);
  EXPECT_EQ(h.read32(kDma + 4), (5u << 16) | 0x10u);
  EXPECT_EQ(h.read32(kDma + 8), 0x01000200u);
  EXPECT_EQ(h.read32(kDirection), 1u);
  const auto report = h.call_restarting(kSpuWrite, {kSource, 64});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace spu_transfer_test
