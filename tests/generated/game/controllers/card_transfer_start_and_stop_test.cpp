// The card transfer's start and stop: their calls in order, the vertical
// blank acknowledged and enabled, and the chain append at the tail.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_transfer_start_and_stop_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kIStatPtrStart = 0x800A6614u, kChainBasePtr = 0x800A6618u;
constexpr uint32_t kKernelWord = 0x80100000u, kHeads = 0x80100100u, kIrq = 0x80100200u;
constexpr uint32_t kOther = 0x80100300u;  // three records already in a chain, 16 bytes apart

std::vector<const HwFunction*> all() {
  return test_support::hw_part("game/controllers/card_transfer_start_and_stop");
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(GameCardTransferStartStop, StartAppendsTheRecordAndEnablesTheVblank) {
  HwHarness h(all());
  for (uint32_t t : {kEnterCritical, kC0Call03, kC0Call0A, kExitCritical}) h.stub(t, 0x77);
  h.write32(kIStatPtrStart, kIrq);
  h.write32(kIrq, 0x81);
  h.write32(kIrq + 4, 0x80);
  h.write32(kChainBasePtr, kKernelWord);
  h.write32(kKernelWord, kHeads);
  h.write32(kHeads + 16, 0);
  h.write32(kCardVblankRecord, 0x12345678u);
  const HwRun run = h.call(kCardTransferStart);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(targets(run),
            (std::vector<uint32_t>{kEnterCritical, kC0Call03, kCardChainAppend, kC0Call0A, kExitCritical}));
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(run.calls[i].a[0], 2u);
    EXPECT_EQ(run.calls[i].a[1], kCardVblankRecord);
  }
  EXPECT_EQ(run.calls[3].a[0], 3u);
  EXPECT_EQ(run.calls[3].a[1], 0u);
  EXPECT_EQ(run.reg(v0), 0x77u);
  EXPECT_EQ(h.read32(kIrq), 0xFFFFFFFEu);
  EXPECT_EQ(h.read32(kIrq + 4), 0x81u);
  EXPECT_EQ(h.read32(kHeads + 16), kCardVblankRecord);
  EXPECT_EQ(h.read32(kCardVblankRecord), 0u);
  const auto report = h.call_restarting(kCardTransferStart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameCardTransferStartStop, StopUndoesTheHookAndRemovesTheRecord) {
  HwHarness h(all());
  for (uint32_t t : {kEnterCritical, kCardRemoveHook, kC0Call03, kExitCritical}) h.stub(t, 0);
  const HwRun run = h.call(kCardTransferStop);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kEnterCritical, kCardRemoveHook, kC0Call03, kExitCritical}));
  EXPECT_EQ(run.calls[2].a[0], 2u);
  EXPECT_EQ(run.calls[2].a[1], kCardVblankRecord);
}

TEST(GameCardTransferStartStop, AppendGoesToTheTail) {
  for (uint32_t existing : {0u, 1u, 3u}) {
    SCOPED_TRACE(existing);
    HwHarness h(all());
    h.write32(kChainBasePtr, kKernelWord);
    h.write32(kKernelWord, kHeads);
    h.write32(kHeads + 8, existing ? kOther : 0);
    for (uint32_t k = 0; k < existing; k++) h.write32(kOther + 16 * k, k + 1 < existing ? kOther + 16 * (k + 1) : 0);
    h.write32(kCardVblankRecord, 0xAAAAAAAAu);
    const HwRun run = h.call(kCardChainAppend, {1, kCardVblankRecord});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(existing ? kOther + 16 * (existing - 1) : kHeads + 8), kCardVblankRecord);
    if (existing > 1) {
      EXPECT_EQ(h.read32(kHeads + 8), kOther);
    }
    EXPECT_EQ(h.read32(kCardVblankRecord), 0u);
  }
}

}  // namespace card_transfer_start_and_stop_test
