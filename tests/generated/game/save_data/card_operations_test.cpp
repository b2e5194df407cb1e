// The game's card operation layer on the harness, with a recorded card file
// library: the start and stop order, arming and the completion callback, the
// card wait over every poll answer and completion state, the blocking wait,
// the wrappers' channels, lengths and 16-bit answers, the sector clear, the
// port change and the card check on the current port.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_operations_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kName = 0x80120000u, kBuffer = 0x80121000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/save_data/card_operations"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const auto& c : run.calls) t.push_back(c.target);
  return t;
}

TEST(GameCardOperations, StartAndStopCallTheLibrariesInOrder) {
  HwHarness h(all());
  for (uint32_t t : {kMemCardServiceStart, kMemCardLibraryStart, kMemCardLibraryStop, kMemCardSetCallback, kCardTransferStop})
    h.stub(t, 0);
  h.stub(kCardTransferStart, 0x77);
  h.stub(kMemCardServiceStop, 0x66);
  h.write32(kGameCardCompletionState, 2);
  HwRun run = h.call(kGameCardStart, {0x12340000u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kMemCardServiceStart, kMemCardLibraryStart, kCardTransferStart}));
  EXPECT_EQ(run.calls[0].a[0], 0u);  // the argument's low 16 bits
  EXPECT_EQ(run.reg(v0), 0x77u);
  EXPECT_EQ(h.read32(kGameCardCompletionState), 0u);
  run = h.call(kGameCardStop);
  EXPECT_EQ(targets(run),
            (std::vector<uint32_t>{kMemCardLibraryStop, kMemCardSetCallback, kCardTransferStop, kMemCardServiceStop}));
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.reg(v0), 0x66u);
}

TEST(GameCardOperations, ArmingAndTheCallbackMoveTheState) {
  HwHarness h(all());
  h.stub(kMemCardSetCallback, 0x80019999u);
  HwRun run = h.call(kGameCardArm);
  EXPECT_EQ(run.reg(v0), 0x80019999u);
  EXPECT_EQ(run.calls[0].a[0], kGameCardCallback);
  EXPECT_EQ(h.read32(kGameCardCompletionState), 1u);
  run = h.call(kGameCardCallback, {3, 0x21});
  EXPECT_EQ(run.reg(v0), 2u);
  EXPECT_EQ(h.read32(kGameCardCompletionArgument), 3u);
  EXPECT_EQ(h.read32(kGameCardCompletionCode), 0x21u);
  EXPECT_EQ(h.read32(kGameCardCompletionState), 2u);
  EXPECT_EQ(h.call(kGameCardLastOperation).reg(v0), 3u);
  EXPECT_EQ(h.call(kGameCardLastResult).reg(v0), 0x21u);
}

TEST(GameCardOperations, WaitOverEveryPollAnswerAndState) {
  struct Case {
    uint32_t poll, state, result, state_after;
  } cases[] = {
      {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 1, 0, 1}, {0xFFFFFFFFu, 2, 0xFFFFFFFFu, 2},
      {0, 1, 0, 1},                     {0, 0, 0, 0},          {1, 2, 1, 0},
      {1, 1, 0, 1},                     {0x10001u, 2, 1, 0},  {2, 0, 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poll * 10 + c.state);
    HwHarness h(all());
    h.stub(kMemCardWaitDone, [&](CPUState& cpu) {
      cpu.write_word(cpu.gpr[a1], 0xC0DE);
      cpu.gpr[v0] = c.poll;
    });
    h.write32(kGameCardCompletionState, c.state);
    const HwRun run = h.call(kGameCardWait);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kGameCardCompletionState), c.state_after);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 1u);
    EXPECT_EQ(run.calls[0].a[1], kGameCardPolledCode);
    EXPECT_EQ(run.calls[0].a[2], kGameCardPolledResult);
    EXPECT_EQ(h.read32(kGameCardPolledCode), 0xC0DEu);
  }
}

TEST(GameCardOperations, BlockingWaitCallsUntilAnAnswer) {
  HwHarness h(all());
  uint32_t n = 0;
  h.stub(kMemCardWaitDone, [&](CPUState& cpu) { cpu.gpr[v0] = ++n < 4 ? 0u : 1u; });
  h.write32(kGameCardCompletionState, 2);
  const HwRun run = h.call(kGameCardWaitBlocking);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(n, 4u);
  HwHarness r(all());
  r.stub(kMemCardWaitDone, 0xFFFFFFFFu);
  const auto report = r.call_restarting(kGameCardWaitBlocking);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameCardOperations, WrappersPassTheChannelAndMaskTheAnswer) {
  struct Case {
    uint32_t entry, callee;
    bool arms;
  } cases[] = {{kGameCardOperation2, kMemCardDirectoryCheckStart, false},
               {kGameCardCheck, kMemCardCheckStart, true},
               {kGameCardInitialise, kMemCardFormat, false},
               {kGameCardCreate, kMemCardCreate, false},
               {kGameCardDelete, kMemCardDelete, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all());
    h.stub(kMemCardSetCallback, 0);
    h.stub(c.callee, 0xFFFFFFFFu);
    h.write32(kGameCardCompletionState, 0);
    const HwRun run = h.call(c.entry, {0x50001, kName, 0x30001});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 0xFFFFu);
    const auto& last = run.calls.back();
    EXPECT_EQ(last.target, c.callee);
    EXPECT_EQ(last.a[0], 0x10u);
    if (c.callee == kMemCardCreate || c.callee == kMemCardDelete) {
      EXPECT_EQ(last.a[1], kName);
    }
    if (c.callee == kMemCardCreate) {
      EXPECT_EQ(last.a[2], 1u);
    }
    EXPECT_EQ(h.read32(kGameCardCompletionState), c.arms ? 1u : 0u);
  }
}

TEST(GameCardOperations, SectorTransfersArmAndPassBytes) {
  for (uint32_t callee : {kMemCardWriteFileStart, kMemCardReadFileStart}) {
    SCOPED_TRACE(callee);
    HwHarness h(all());
    h.stub(kMemCardSetCallback, 0);
    h.stub(callee, 0x10001u);
    const uint32_t entry = callee == kMemCardWriteFileStart ? kGameCardWrite : kGameCardRead;
    const HwRun run = h.call(entry, {1, kName, kBuffer, 0x10002}, {0x7001C});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[0].target, kGameCardArm);  // armed first
    EXPECT_EQ(run.calls[1].a[0], kGameCardCallback);
    EXPECT_EQ(run.calls[2].target, callee);
    EXPECT_EQ(run.calls[2].a[0], 0x10u);
    EXPECT_EQ(run.calls[2].a[1], kName);
    EXPECT_EQ(run.calls[2].a[2], kBuffer);
    EXPECT_EQ(run.calls[2].a[3], 2u * 128);
    EXPECT_EQ(run.calls[2].stack[0], 28u * 128);  // 3,584 bytes
    EXPECT_EQ(h.read32(kGameCardCompletionState), 1u);
  }
}

TEST(GameCardOperations, ClearSectorZeroWritesAFrameOfZeros) {
  HwHarness h(all());
  std::vector<uint8_t> written;
  h.stub(kByteFill, [](CPUState& c) {
    for (uint32_t i = 0; i < c.gpr[a2]; i++) c.write_byte(c.gpr[a0] + i, c.gpr[a1] & 0xFF);
  });
  h.stub(kB0Call4E, [&](CPUState& c) {
    for (uint32_t i = 0; i < 128; i++) written.push_back(static_cast<uint8_t>(c.read_byte(c.gpr[a2] + i)));
    c.gpr[v0] = 0x1234;
  });
  for (uint32_t i = 0; i < 200; i++) h.write8(HwHarness::kStackTop - 200 + i, 0xEE);
  const HwRun run = h.call(kGameCardClearSector0, {1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0x1234u);
  EXPECT_EQ(run.calls[1].a[0], 0x10u);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(written, std::vector<uint8_t>(128, 0));
}

TEST(GameCardOperations, PortChangesOnlyWhenNothingIsOutstanding) {
  struct Case {
    uint32_t current, wanted, poll, state, result;
    size_t calls;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},            // the same port: no wait
      {0, 0x10001u, 0, 1, 0, 2},     // an operation outstanding: unchanged
      {0, 1, 0xFFFFFFFFu, 0, 1, 2},  // nothing awaited: switched
      {1, 0, 1, 2, 0, 2},            // a completion consumed: switched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    HwHarness h(all());
    h.stub(kMemCardWaitDone, c.poll);
    h.write32(kGameCardPort, c.current);
    h.write32(kGameCardCompletionState, c.state);
    const HwRun run = h.call(kGameCardSetPort, {c.wanted});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kGameCardPort), c.result);
    EXPECT_EQ(run.calls.size(), c.calls);
    EXPECT_EQ(h.call(kGameCardPortQuery).reg(v0), c.result);
  }
}

TEST(GameCardOperations, CheckOnTheCurrentPortMarksItsFlagWord) {
  HwHarness h(all());
  h.stub(kMemCardSetCallback, 0);
  h.stub(kMemCardCheckStart, 0);  // refused: not examined
  h.write32(kGameCardPort, 1);
  h.write32(kGameCardPortFlags, 0x11);
  h.write32(kGameCardPortFlags + 4, 0x22);
  HwRun run = h.call(kGameCardCheckCurrent);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(run.calls.back().a[0], 0x10u);
  EXPECT_EQ(h.read32(kGameCardPortFlags), 0x11u);
  EXPECT_EQ(h.read32(kGameCardPortFlags + 4), 0x8022u);
  run = h.call(kGameCardRequest);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read16(kGameCardRequestFlag), 1u);
}

}  // namespace card_operations_test
