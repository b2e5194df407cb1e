// The DMA completion callbacks: the module's start, the handler's
// acknowledgements, call order and error report, and the setter's writes of
// the interrupt register that leave pending flags alone.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace dma_callbacks_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDicrPtr = 0x800A5708u, kSlots = 0x800A570Cu, kChannelRegsPtr = 0x800A572Cu;
constexpr uint32_t kDicr = 0x80120000u, kChannelRegs = 0x80121000u;  // RAM stand-ins for the registers

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/dma_callbacks"); }

void wire(HwHarness& h) {
  h.write32(kDicrPtr, kDicr);
  h.write32(kChannelRegsPtr, kChannelRegs);
  for (uint32_t c = 0; c < 8; c++) h.write32(kSlots + 4 * c, 0);
}

TEST(GameLibDmaCallbacks, StartClearsSlotsAndRegisterAndInstallsTheHandler) {
  HwHarness h(all());
  wire(h);
  for (uint32_t c = 0; c < 8; c++) h.write32(kSlots + 4 * c, 0x80130000u);
  h.write32(kDicr, 0x00FF0000u);
  h.stub(kIrqCallSetHandler, 0);
  const HwRun run = h.call(kDmaCallbacksStart);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kSetDmaCallback);
  for (uint32_t c = 0; c < 8; c++) EXPECT_EQ(h.read32(kSlots + 4 * c), 0u) << c;
  EXPECT_EQ(h.read32(kDicr), 0u);
  // The module's zero fill (a function under test), then the handler's installation.
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kDmaZeroFill);
  EXPECT_EQ(run.calls[0].a[0], kSlots);
  EXPECT_EQ(run.calls[0].a[1], 8u);
  EXPECT_EQ(run.calls[1].target, kIrqCallSetHandler);
  EXPECT_EQ(run.calls[1].a[0], 3u);
  EXPECT_EQ(run.calls[1].a[1], kDmaHandler);
}

TEST(GameLibDmaCallbacks, TheHandlerAcknowledgesEachFlagAndCallsInChannelOrder) {
  HwHarness h(all());
  wire(h);
  h.write32(kSlots + 4 * 2, 0x80130000u);
  h.write32(kSlots + 4 * 4, 0x80131000u);
  // The RAM stand-in keeps what is written; the callbacks play the device:
  // they record the handler's acknowledgement (only its own channel's flag
  // written as 1), drop the flags written as 1 from the pending ones, and put
  // the still pending flags back.
  uint32_t pending = (1u << 26) | (1u << 28);
  h.write32(kDicr, 0x00840000u | pending);
  std::vector<uint32_t> order, written;
  bool raised = false;
  auto device = [&](uint32_t channel) {
    const uint32_t v = h.read32(kDicr);
    written.push_back(v);
    order.push_back(channel);
    pending &= ~(v & 0x7F000000u);
    if (channel == 4 && !raised) {  // a completion that arrives while a callback runs
      raised = true;
      pending |= 1u << 26;
    }
    h.write32(kDicr, (v & 0x00FFFFFFu) | pending);
  };
  h.stub(0x80130000u, [&](CPUState&) { device(2); });
  h.stub(0x80131000u, [&](CPUState&) { device(4); });
  h.stub(kGameFormattedPrint, 0);
  const HwRun run = h.call(kDmaHandler);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 2}));
  EXPECT_EQ(written, (std::vector<uint32_t>{0x04840000u, 0x10840000u, 0x04840000u}));
  EXPECT_EQ(run.calls.size(), 3u);  // no error report
  EXPECT_EQ(h.read32(kDicr), 0x00840000u);
}

TEST(GameLibDmaCallbacks, AnErrorStateIsReportedAndLeftAlone) {
  struct Case {
    uint32_t dicr;
    bool report;
  } cases[] = {{0x80000000u, true}, {0x00008000u, true}, {0x00840000u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dicr);
    HwHarness h(all());
    wire(h);
    for (uint32_t ch = 0; ch < 7; ch++) h.write32(kChannelRegs + 16 * ch, 0xA000u + ch);
    h.write32(kDicr, c.dicr);
    h.stub(kGameFormattedPrint, 0);
    const HwRun run = h.call(kDmaHandler);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(kDicr), c.dicr);
    if (!c.report) {
      EXPECT_TRUE(run.calls.empty());
      continue;
    }
    ASSERT_EQ(run.calls.size(), 8u);
    EXPECT_EQ(run.calls[0].a[0], 0x80011D04u);
    EXPECT_EQ(run.calls[0].a[1], c.dicr);
    for (uint32_t ch = 0; ch < 7; ch++) {
      EXPECT_EQ(run.calls[1 + ch].a[0], 0x80011D20u);
      EXPECT_EQ(run.calls[1 + ch].a[1], ch);
      EXPECT_EQ(run.calls[1 + ch].a[2], 0xA000u + ch);
    }
  }
}

TEST(GameLibDmaCallbacks, TheSetterEnablesAndDisablesWithoutAcknowledging) {
  struct Case {
    uint32_t channel, before, routine, dicr, dicr_after;
  } cases[] = {
      {2, 0, 0x80130000u, 0x04000000u, 0x00840000u},         // the pending flag stays pending
      {4, 0x80130000u, 0, 0x00950000u, 0x00850000u},         // bit 20 cleared, bit 23 set
      {4, 0x80130000u, 0x80130000u, 0x00950000u, 0x00950000u},  // unchanged: nothing written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    HwHarness h(all());
    wire(h);
    h.write32(kSlots + 4 * c.channel, c.before);
    h.write32(kDicr, c.dicr);
    const HwRun run = h.call(kSetDmaCallback, {c.channel, c.routine});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.before);
    EXPECT_EQ(h.read32(kSlots + 4 * c.channel), c.routine);
    EXPECT_EQ(h.read32(kDicr), c.dicr_after);
  }
}

}  // namespace dma_callbacks_test
