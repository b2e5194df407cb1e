// The byte exchanges: the packet start, the answer stored at the reply
// index, the rate choice, the acknowledges each variant makes, the pacing of
// the command byte, the deadlines (the 400-unit one checked inline on root
// counter 2, charged per pass) and the two waits.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace pad_byte_exchange_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kFakeIrq = 0x80100000u, kFakeSio = 0x80100040u;
constexpr uint32_t kRx = 0x800EB080u, kTx = 0x800EB0C8u, kModeSeen = 0x800EB11Cu;
constexpr uint32_t kTimer2Count = 0x1F801120u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/pad_byte_exchange"); }

struct Exchange {
  Exchange() : h(all()) {
    h.write32(kPadLibIStatPtr, kFakeIrq);
    h.write32(kPadLibSioPtr, kFakeSio);
    for (uint32_t i = 0; i < 16; i += 2) h.write16(kFakeSio + i, 0);
    h.write16(kFakeSio + 4, 0x0003);  // a byte received, the transmitter ready
    h.write16(kFakeSio + 10, 0x1003);
    h.write32(kFakeIrq, 0x80);
    fill_record(h, kRecord0, 0);
    h.write32(kRecord0 + kReplyBuffer, kRx);
    h.write32(kRecord0 + kTransmitBuffer, kTx);
    for (uint32_t i = 0; i < 35; i++) h.write8(kRx + i, 0xEE);
    h.write8(kRx, 0x41);
    h.stub(kSioTimeoutStart, [](CPUState& c) {
      c.gpr[2] = c.read_half(kTimer2Count);
      c.write_word(kSioTimeoutLength, c.gpr[4]);
      c.write_word(kSioTimeoutStartCount, c.gpr[2]);
    });
  }
  std::vector<uint32_t> deadlines(const HwRun& run) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == kSioTimeoutStart) out.push_back(c.a[0]);
    return out;
  }
  HwHarness h;
};

TEST(PadLibByteExchange, StartSendsTheComplementAfterThePortStartsDeadline) {
  Exchange e;
  e.h.write8(kFakeSio, 0x77);
  uint32_t polls = 0;
  e.h.stub(kSioTimeoutExpired, [&](CPUState& c) { c.gpr[2] = ++polls == 3; });
  e.h.write8(kRecord0 + kReplyIndex, 7);
  const HwRun run = e.h.call(kPadLibExchangeByte, {kRecord0, 0xFFFFFFFEu});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x77u);  // what the data register held
  EXPECT_EQ(polls, 3u);
  EXPECT_EQ(e.h.read8(kFakeSio), 0x01u);
  EXPECT_EQ(e.h.read8(kTx), 0x01u);
  EXPECT_EQ(e.h.read8(kRecord0 + kReplyIndex), 0xFFu);
  EXPECT_EQ(e.h.read8(kRecord0 + kPosition), 1u);
  EXPECT_EQ(e.h.read8(kRx + 1), 0xEEu);
}

// The 430-unit exchange: the answer stored at the index without a test;
// at the fast rate it acknowledges both itself.
TEST(PadLibByteExchange, ExchangeStoresTheAnswer) {
  struct Case {
    const char* name;
    uint32_t id, index, irq, expired_at;
    uint32_t result, baud;
    bool acknowledged;
  } cases[] = {
      {"normal rate", 0x41, 2, 0x80, 0, 0x5A, 0x88, false},
      {"multi-slot, index 8", 0x80, 8, 0x80, 0, 0x5A, 0x88, false},
      {"multi-slot, index 9", 0x80, 9, 0x80, 0, 0x5A, 0x22, true},
      {"no acknowledge", 0x41, 2, 0x00, 3, 0xFFFFFFECu, 0x88, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange e;
    e.h.write8(kRx, c.id);
    e.h.write8(kFakeSio, 0x5A);
    e.h.write32(kFakeIrq, c.irq);
    e.h.write8(kRecord0 + kReplyIndex, c.index);
    e.h.write8(kRecord0 + kPosition, c.index + 1);
    uint32_t polls = 0;
    e.h.stub(kSioTimeoutExpired, [&](CPUState& cpu) { cpu.gpr[2] = ++polls == c.expired_at; });
    const HwRun run = e.h.call(kPadLibExchangeByte, {kRecord0, 0x33});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(e.h.read32(kSioTimeoutLength), 430u);
    EXPECT_EQ(e.h.read16(kFakeSio + 14), c.baud);
    const bool sent = c.result == 0x5A;
    EXPECT_EQ(e.h.read8(kFakeSio), sent ? 0x33u : 0x5Au);
    EXPECT_EQ(e.h.read8(kRx + c.index), sent ? 0x5Au : 0xEEu);
    EXPECT_EQ(e.h.read8(kRecord0 + kReplyIndex), sent ? c.index + 1 : c.index);
    EXPECT_EQ(e.h.read8(kRecord0 + kPosition), sent ? c.index + 2 : c.index + 1);
    EXPECT_EQ(e.h.read32(kFakeIrq), c.acknowledged ? 0xFFFFFF7Fu : c.irq);
    EXPECT_EQ(e.h.read16(kFakeSio + 10), c.acknowledged ? 0x1013u : 0x1003u);
  }
}

// The 400-unit header byte: an index of 0xFF stores nothing; a multi-slot
// identification byte switches to the fast rate at once; the command byte is
// paced by 60 units unless the adapter answers; the fourth step acknowledges
// an 0x80 answer itself.
TEST(PadLibByteExchange, HeaderBytePacesAndAcknowledges) {
  struct Case {
    const char* name;
    uint32_t answer, index, type, step;
    std::vector<uint32_t> deadlines;
    uint32_t baud, index_after;
    bool stored, acknowledged;
  } cases[] = {
      {"after the start", 0xFF, 0xFF, 4, 2, {400, 60}, 0x88, 0, false, false},
      {"multi-slot id", 0x80, 0, 8, 3, {400}, 0x22, 1, true, true},
      {"pad id", 0x41, 0, 4, 3, {400}, 0x88, 1, true, false},
      {"adapter, command byte", 0x41, 0xFF, 8, 2, {400}, 0x88, 0, false, false},
      {"fourth step, other answer", 0x5A, 1, 4, 4, {400}, 0x88, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange e;
    e.h.write8(kRx, 0);
    e.h.write8(kFakeSio, c.answer);
    e.h.write8(kRecord0 + kReplyIndex, c.index);
    e.h.write8(kRecord0 + kPosition, 1);
    e.h.write8(kRecord0 + kDeviceType, c.type);
    e.h.write32(kPadLibStepIndex, c.step);
    uint32_t polls = 0;
    e.h.stub(kSioTimeoutExpired, [&](CPUState& cpu) { cpu.gpr[2] = ++polls == 2; });
    const HwRun run = e.h.call(kPadLibHeaderByte, {kRecord0, 0x42});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.answer);
    EXPECT_EQ(e.deadlines(run), c.deadlines);
    EXPECT_EQ(polls, c.deadlines.size() == 2 ? 2u : 0u);
    EXPECT_EQ(e.h.read8(kFakeSio), 0x42u);
    EXPECT_EQ(e.h.read16(kFakeSio + 14), c.baud);
    EXPECT_EQ(e.h.read8(kRecord0 + kReplyIndex), c.index_after);
    EXPECT_EQ(e.h.read8(kRecord0 + kPosition), 2u);
    if (c.stored) {
      EXPECT_EQ(e.h.read8(kRx + c.index), c.answer);
    }
    EXPECT_EQ(e.h.read32(kFakeIrq), c.acknowledged ? 0xFFFFFF7Fu : 0x80u);
    EXPECT_EQ(e.h.read16(kFakeSio + 10), c.acknowledged ? 0x1013u : 0x1003u);
  }
}

// Without the acknowledge the inline check on root counter 2 gives up after
// 400 units of 8 clocks (3,200 clocks on the system clock), and every pass
// costs at least its counter, start, length and status reads and tests.
TEST(PadLibByteExchange, HeaderByteDeadlineOnRootCounter2) {
  Exchange e;
  e.h.write32(kFakeIrq, 0);
  e.h.write8(kFakeSio, 0x41);
  e.h.write8(kRecord0 + kReplyIndex, 1);
  e.h.write8(kRecord0 + kPosition, 3);
  e.h.write32(kPadLibStepIndex, 4);
  const HwRun run = e.h.call(kPadLibHeaderByte, {kRecord0, 0x00});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFEu);
  EXPECT_EQ(e.h.read8(kRecord0 + kReplyIndex), 1u);
  EXPECT_EQ(e.h.read8(kRecord0 + kPosition), 3u);
  EXPECT_EQ(e.h.read8(kFakeSio), 0x41u);  // not sent
  EXPECT_GE(run.cycles, 3200u);
  ASSERT_GT(run.loop_points, 0u);
  EXPECT_GE(run.cycles / run.loop_points, 20u);
  EXPECT_LT(run.cycles, 3200u + 400u);
}

TEST(PadLibByteExchange, AcknowledgeReleaseAndReceiveWaits) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    Exchange e;
    e.h.write16(kFakeSio + 4, held ? 0x0083 : 0x0003);
    uint32_t polls = 0;
    e.h.stub(kSioTimeoutExpired, [&](CPUState& cpu) { cpu.gpr[2] = ++polls == 3; });
    const HwRun run = e.h.call(kPadLibAckRelease);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), held ? 0u : 1u);
    EXPECT_EQ(polls, held ? 3u : 0u);
    EXPECT_EQ(e.h.read32(kFakeIrq), 0xFFFFFF7Fu);
    EXPECT_EQ(e.h.read16(kFakeSio + 10), held ? 0x1003u : 0x1013u);
  }
  Exchange e;
  const HwRun run = e.h.call(kPadLibWaitReceived);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 2u);
  // Restarted with a fixed count (the real counter moves on between runs).
  e.h.stub(kSioTimeoutStart, [](CPUState& c) {
    c.write_word(kSioTimeoutLength, c.gpr[4]);
    c.write_word(kSioTimeoutStartCount, 0x100);
  });
  e.h.stub(kSioTimeoutExpired, 1);
  e.h.write32(kPadLibStepIndex, 2);
  e.h.write8(kRecord0 + kReplyIndex, 0xFF);
  const auto report = e.h.call_restarting(kPadLibHeaderByte, {kRecord0, 0x42});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace pad_byte_exchange_test
