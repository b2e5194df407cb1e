// The MDEC driver: the reset by mode against the console's MDEC and DMA
// registers (the writes in order, the two table blocks sent), the block
// counts of a send, the decode start's format bits, the tables in and out,
// the waits (first read clear; never clear: one report, -1, the cost of a
// pass), the time-out recovery, the sync queries and the callback setters.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/cd_fixture.h"
#include "tests/support/hw_harness.h"

namespace mdec_driver_test {

using namespace hw::regs;
using namespace game_symbols;
using cd_fixture::calls_to;
using cd_fixture::writes_to;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kQuantBlock = 0x8009D318u, kLuma = 0x8009D31Cu, kChroma = 0x8009D35Cu, kScaleBlock = 0x8009D39Cu,
                   kScale = 0x8009D3A0u;
// The console's registers and RAM stand-ins, in the order of the words.
constexpr uint32_t kReal[9] = {0x1F801080u, 0x1F801084u, 0x1F801088u, 0x1F801090u, 0x1F801094u,
                               0x1F801098u, 0x1F801820u, 0x1F801824u, 0x1F8010F0u};
constexpr uint32_t kWordAt[9] = {0x8009D428u, 0x8009D42Cu, 0x8009D430u, 0x8009D434u, 0x8009D438u,
                                 0x8009D43Cu, 0x8009D458u, 0x8009D45Cu, 0x8009D460u};
enum Reg { kMadr0, kBcr0, kChcr0, kMadr1, kBcr1, kChcr1, kCommand, kControl, kDpcr };
constexpr uint32_t kFake = 0x80124000u;
constexpr uint32_t fake(Reg r) { return kFake + 4 * r; }

constexpr uint32_t kQuantCommand = 0x40000001u, kScaleCommand = 0x60000000u;

std::vector<const HwFunction*> driver() { return test_support::hw_part("game/mdec_cdrom/mdec_driver"); }

void setup(HwHarness& h, bool real) {
  for (uint32_t i = 0; i < 9; i++) {
    h.write32(kWordAt[i], real ? kReal[i] : kFake + 4 * i);
    h.write32(kFake + 4 * i, 0);
  }
  h.write32(kQuantBlock, kQuantCommand);
  h.write32(kScaleBlock, kScaleCommand);
  for (uint32_t i = 0; i < 32; i++) {
    h.write32(kLuma + 4 * i, 0x01010101u * (i + 1));
    h.write32(kScale + 4 * i, 0x5A820000u + i);
  }
  h.stub(kIrqCallStart, 0);
  h.stub(kGameFormattedPrint, 0);
  h.stub(kIrqCallSetDmaCallback, 0x80130000u);
}

std::vector<uint32_t> register_writes(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes) out.push_back(w.addr & 0x1FFFFFFFu);
  return out;
}

TEST(MdecDriver, ResetModeZeroResetsEnablesAndSendsBothTableBlocks) {
  HwHarness h(driver());
  setup(h, true);
  const HwRun run = h.call(kMdecReset, {0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(calls_to(run, kIrqCallStart).size(), 1u);
  EXPECT_EQ(calls_to(run, kIrqCallStart)[0].a[0], 0u);
  EXPECT_TRUE(calls_to(run, kGameFormattedPrint).empty());
  const std::vector<uint32_t> expect_regs = {
      kReal[kControl], kReal[kChcr0], kReal[kChcr1], kReal[kControl],  // reset, both channels stopped, enable
      kReal[kDpcr],    kReal[kMadr0], kReal[kBcr0],  kReal[kCommand], kReal[kChcr0],  // the quantisation block
      kReal[kDpcr],    kReal[kMadr0], kReal[kBcr0],  kReal[kCommand], kReal[kChcr0]};  // the scale block
  EXPECT_EQ(register_writes(run), expect_regs);
  EXPECT_EQ(writes_to(run, kReal[kControl]), (std::vector<uint32_t>{0x80000000u, 0x60000000u}));
  EXPECT_EQ(writes_to(run, kReal[kMadr0]), (std::vector<uint32_t>{kQuantBlock + 4, kScaleBlock + 4}));
  EXPECT_EQ(writes_to(run, kReal[kBcr0]), (std::vector<uint32_t>{0x00010020u, 0x00010020u}));
  EXPECT_EQ(writes_to(run, kReal[kCommand]), (std::vector<uint32_t>{kQuantCommand, kScaleCommand}));
  EXPECT_EQ(writes_to(run, kReal[kChcr0]), (std::vector<uint32_t>{0, 0x01000201u, 0x01000201u}));
  for (uint32_t v : writes_to(run, kReal[kDpcr])) EXPECT_EQ(v & 0x88u, 0x88u);
}

TEST(MdecDriver, OtherResetModes) {
  struct Case {
    uint32_t mode;
    bool prints;
  } cases[] = {{1, false}, {2, true}, {0xFFFFFFFFu, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(driver());
    setup(h, true);
    const HwRun run = h.call(kMdecReset, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(calls_to(run, kIrqCallStart).empty());
    const auto prints = calls_to(run, kGameFormattedPrint);
    if (c.prints) {
      ASSERT_EQ(prints.size(), 1u);
      EXPECT_EQ(prints[0].a[0], 0x800114C4u);
      EXPECT_EQ(prints[0].a[1], c.mode);
      EXPECT_TRUE(run.io_writes.empty());
      continue;
    }
    EXPECT_TRUE(prints.empty());
    EXPECT_EQ(register_writes(run),
              (std::vector<uint32_t>{kReal[kControl], kReal[kChcr0], kReal[kChcr1], kReal[kControl]}));
  }
}

TEST(MdecDriver, ASendMovesWholeBlocksOfThirtyTwoWords) {
  struct Case {
    uint32_t size, block_control;
  } cases[] = {{100, 0x00030020u}, {31, 0x00000020u}, {32, 0x00010020u}, {0x100, 0x00080020u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HwHarness h(driver());
    setup(h, false);
    constexpr uint32_t kBlock = 0x80140000u;
    h.write32(kBlock, 0x3800ABCDu);
    h.write32(fake(kDpcr), 0x07654301u);
    const HwRun run = h.call(kMdecSendBlock, {kBlock, c.size});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(fake(kBcr0)), c.block_control);
    EXPECT_EQ(h.read32(fake(kMadr0)), kBlock + 4);
    EXPECT_EQ(h.read32(fake(kCommand)), 0x3800ABCDu);
    EXPECT_EQ(h.read32(fake(kChcr0)), 0x01000201u);
    EXPECT_EQ(h.read32(fake(kDpcr)), 0x07654389u);
  }
}

TEST(MdecDriver, AReceiveStopsChannelOneThenProgramsIt) {
  HwHarness h(driver());
  setup(h, true);
  const HwRun run = h.call(kMdecDecodeOut, {0x80150000u, 0x180});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(register_writes(run),
            (std::vector<uint32_t>{kReal[kDpcr], kReal[kChcr1], kReal[kMadr1], kReal[kBcr1], kReal[kChcr1]}));
  EXPECT_EQ(writes_to(run, kReal[kChcr1]), (std::vector<uint32_t>{0, 0x01000200u}));
  EXPECT_EQ(writes_to(run, kReal[kMadr1]), (std::vector<uint32_t>{0x80150000u}));
  EXPECT_EQ(writes_to(run, kReal[kBcr1]), (std::vector<uint32_t>{0x000C0020u}));
}

TEST(MdecDriver, TheDecodeStartSetsTheOutputFormatBits) {
  struct Case {
    uint32_t flags, word;
  } cases[] = {{0, 0x38000100u}, {3, 0x32000100u}, {2, 0x3A000100u}, {1, 0x30000100u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HwHarness h(driver());
    setup(h, false);
    h.stub(kMdecSendBlock, 0);
    constexpr uint32_t kBuffer = 0x80140000u;
    h.write32(kBuffer, 0x38000100u);  // bits 28 and 27, 0x100 parameter words
    const HwRun run = h.call(kMdecDecodeIn, {kBuffer, c.flags});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kBuffer), c.word);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kMdecSendBlock);
    EXPECT_EQ(run.calls[0].a[0], kBuffer);
    EXPECT_EQ(run.calls[0].a[1], 0x100u);
  }
}

TEST(MdecDriver, TablesInAndOut) {
  HwHarness h(driver());
  setup(h, false);
  h.stub(kMdecSendBlock, 0);
  constexpr uint32_t kTable = 0x80140000u, kOut = 0x80141000u;
  for (uint32_t i = 0; i < 64; i++) h.write32(kTable + 4 * i, 0xA0000000u + i);
  const std::vector<uint8_t> scale_before = h.read_bytes(kScale, 128);
  HwRun run = h.call(kMdecSetTables, {kTable});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kTable);
  for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(h.read32(kLuma + 4 * i), 0xA0000000u + i) << i;
  EXPECT_EQ(h.read_bytes(kScale, 128), scale_before);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].a[0], kQuantBlock);
  EXPECT_EQ(run.calls[0].a[1], 32u);
  EXPECT_EQ(run.calls[1].a[0], kScaleBlock);
  EXPECT_EQ(run.calls[1].a[1], 32u);

  // Out: the two quantisation tables, then the scale table; 256 bytes exactly.
  for (uint32_t i = 0; i < 66; i++) h.write32(kOut - 4 + 4 * i, 0xCCCCCCCCu);
  run = h.call(kMdecCopyTables, {kOut});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), kOut);
  EXPECT_EQ(h.read_bytes(kOut, 128), h.read_bytes(kLuma, 128));
  EXPECT_EQ(h.read_bytes(kOut + 128, 128), h.read_bytes(kScale, 128));
  EXPECT_EQ(h.read32(kOut - 4), 0xCCCCCCCCu);
  EXPECT_EQ(h.read32(kOut + 256), 0xCCCCCCCCu);
}

TEST(MdecDriver, AWaitWhoseRegisterIsClearReadsItOnce) {
  for (const uint32_t wait : {kMdecWaitInput, kMdecWaitOutput}) {
    SCOPED_TRACE(wait);
    HwHarness h(driver());
    setup(h, false);
    h.write32(fake(kControl), 0xDFFFFFFFu);  // everything but the busy bit
    h.write32(fake(kChcr1), 0xFEFFFFFFu);
    h.stub(kMdecTimeout, 0);
    const HwRun run = h.call(wait);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(run.loop_points, 0u);
    EXPECT_EQ(h.read32(HwHarness::kStackTop - 32 + 16), 0x00100000u);  // stored, never decremented
  }
}

// A register that never clears: 0x100000 passes, then the 0x100001st
// decrement reports once and the wait returns -1. A pass is at least the
// guest loop's 15 instructions (four of them loads).
TEST(MdecDriver, AWaitThatNeverSeesItsBitClearReportsOnceAndReturnsMinusOne) {
  struct Case {
    uint32_t wait, text;
  } cases[] = {{kMdecWaitInput, 0x800114E0u}, {kMdecWaitOutput, 0x800114F0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    HwHarness h(driver());
    setup(h, false);
    h.write32(fake(kControl), 0x20000000u);
    h.write32(fake(kChcr1), 0x01000000u);
    h.stub(kMdecTimeout, 0);
    const HwRun run = h.call(c.wait);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kMdecTimeout);
    EXPECT_EQ(run.calls[0].a[0], c.text);
    EXPECT_EQ(run.loop_points, 0x100000u);
    EXPECT_EQ(h.read32(HwHarness::kStackTop - 32 + 16), 0xFFFFFFFFu);
    EXPECT_GE(run.cycles / 0x100000u, 15u);
  }
}

TEST(MdecDriver, TheTimeOutReportsThenResetsAsModeOne) {
  HwHarness h(driver());
  setup(h, true);
  const HwRun run = h.call(kMdecTimeout, {0x800114F0u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x80011500u);
  EXPECT_EQ(run.calls[0].a[1], 0x800114F0u);
  EXPECT_EQ(register_writes(run),
            (std::vector<uint32_t>{kReal[kControl], kReal[kChcr0], kReal[kChcr1], kReal[kControl]}));
  EXPECT_EQ(writes_to(run, kReal[kControl]), (std::vector<uint32_t>{0x80000000u, 0x60000000u}));
}

TEST(MdecDriver, SyncQueriesAndCallbackSetters) {
  struct Case {
    const char* what;
    uint32_t entry, mode, wait_result, status, channel, result;
  } cases[] = {
      {"input, mode 0: the wait's result", kMdecInputSync, 0, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu},
      {"input, busy", kMdecInputSync, 1, 0, 0x20000000u, 0, 1},
      {"input, idle", kMdecInputSync, 1, 0, 0xDFFFFFFFu, 0, 0},
      {"output, mode 0: the wait's result", kMdecOutputSync, 0, 0, 0, 0, 0},
      {"output, running", kMdecOutputSync, 5, 0, 0, 0x01000200u, 1},
      {"output, idle", kMdecOutputSync, 5, 0, 0, 0xFEFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(driver());
    setup(h, false);
    h.stub(kMdecWaitInput, c.wait_result);
    h.stub(kMdecWaitOutput, c.wait_result);
    h.write32(fake(kControl), c.status);
    h.write32(fake(kChcr1), c.channel);
    const HwRun run = h.call(c.entry, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
  }
  HwHarness h(driver());
  setup(h, false);
  for (const uint32_t setter : {kMdecSetInputCallback, kMdecSetOutputCallback}) {
    const HwRun run = h.call(setter, {0x80018000u + setter % 16});
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], setter == kMdecSetInputCallback ? 0u : 1u);
    EXPECT_EQ(run.calls[0].a[1], 0x80018000u + setter % 16);
    EXPECT_EQ(run.reg(v0), 0x80130000u);
  }
}

TEST(MdecDriver, RestartsEndAsTheFirstRun) {
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  } cases[] = {{kMdecReset, {0}}, {kMdecSetTables, {0x80140000u}}, {kMdecDecodeOut, {0x80150000u, 64}},
               {kMdecReset, {3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(driver());
    setup(h, false);  // a restart restores RAM, not the devices
    const auto report = c.args.size() == 1 ? h.call_restarting(c.entry, {c.args[0]})
                                           : h.call_restarting(c.entry, {c.args[0], c.args[1]});
    EXPECT_GE(report.restarts, 1u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace mdec_driver_test
