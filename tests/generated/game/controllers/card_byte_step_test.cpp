// The card byte step: the first step's selection and card-select byte, a
// later step's logs and callbacks, its failure codes, and the last byte read
// without sending (or without polling for kinds 0x0E and 0x0F).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_byte_step_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSioPtrFinal = 0x800A6610u, kFinalLength = 0x800EB13Cu;
constexpr uint32_t kReceiveLog = 0x800EB160u, kSendLog = 0x800EB1F8u;
constexpr uint32_t kFakeSio = 0x80100000u, kSend = 0x80120000u, kReceive = 0x80120100u;

struct Step {
  Step() : h(test_support::hw_part("game/controllers/card_byte_step")) {
    h.write32(kSioPtrFinal, kFakeSio);
    h.write8(kFakeSio, 0x6C);
    h.write16(kFakeSio + 4, 0x0003);
    h.write32(kCardSendCallbackWord, kSend);
    h.write32(kCardReceiveCallbackWord, kReceive);
    h.write32(kCardPortCode, 0x12);
    h.write32(kCardRequestKind, 0x13);
    h.stub(kCardSelectPort, 0);
    h.stub(kCardExchangeByte, 0x5A);
    h.stub(kSend, 0x158);
    h.stub(kReceive, 0);
    for (uint32_t i = 0; i < 8; i++) h.write8(kReceiveLog + i, 0xEE), h.write8(kSendLog + i, 0xEE);
  }
  HwHarness h;
};

TEST(GameCardByteStep, FirstStepSelectsTheCard) {
  Step s;
  s.h.write32(kCardPhase, 1);
  s.h.write32(kCardStatus, 2);
  const HwRun run = s.h.call(kCardStepEngine);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(s.h.read32(kCardStatus), 4u);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kCardSelectPort);
  EXPECT_EQ(run.calls[0].a[0], 1u);
  EXPECT_EQ(run.calls[1].target, kCardExchangeByte);
  EXPECT_EQ(run.calls[1].a[0], ~0x83u);
  EXPECT_EQ(s.h.read8(kSendLog), 0x83u);
  EXPECT_EQ(s.h.read32(kCardSendIndex), 1u);
}

TEST(GameCardByteStep, LaterStepsLogAndFile) {
  struct Case {
    const char* name;
    uint32_t remaining, exchange, receive, last_receive, kind, final_length;
    uint32_t result, remaining_after, receive_index, phase;
    bool last_read;
  } cases[] = {
      {"goes on", 0xFFFFFFFFu, 0x5A, 0, 0, 0x13, 0, 0, 0xFFFFFFFEu, 3, 2, false},
      {"count reaches 0", 1, 0x5A, 0, 0, 0x13, 0, 1, 0, 3, 2, false},
      {"exchange failed", 5, 0xFFFFFD00u, 0, 0, 0x13, 0, 0xFFFFF918u, 4, 2, 2, false},
      {"refused", 5, 0x5A, 7, 0, 0x13, 0, 7u - 2000u, 4, 3, 2, false},
      {"last byte", 2, 0x5A, 0, 0, 0x13, 0, 1, 0, 4, 3, true},
      {"last byte refused", 2, 0x5A, 0, 9, 0x13, 0, 9u - 3000u, 0, 4, 3, true},
      {"kind 0x0E, no poll", 2, 0x5A, 0, 0, 0x0E, 0xFFFFFFFFu, 1, 0, 4, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Step s;
    s.h.write32(kCardPhase, 2);
    s.h.write32(kCardSendIndex, 1);
    s.h.write32(kCardReceiveIndex, 2);
    s.h.write32(kCardRemaining, c.remaining);
    s.h.write32(kCardRequestKind, c.kind);
    s.h.write32(kFinalLength, c.final_length);
    if (c.kind == 0x0E) s.h.write16(kFakeSio + 4, 0);  // a poll would never end
    s.h.stub(kCardExchangeByte, c.exchange);
    uint32_t receives = 0;
    s.h.stub(kReceive, [&](CPUState& cpu) { cpu.gpr[2] = receives++ == 0 ? c.receive : c.last_receive; });
    const HwRun run = s.h.call(kCardStepEngine, {0x4444});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(s.h.read32(kCardRemaining), c.remaining_after);
    EXPECT_EQ(s.h.read8(kSendLog + 1), 0x58u);
    EXPECT_EQ(s.h.read32(kCardSendIndex), 2u);
    EXPECT_EQ(s.h.read32(kCardReceiveIndex), c.receive_index);
    EXPECT_EQ(s.h.read32(kCardPhase), c.phase);
    EXPECT_EQ(run.calls[0].target, kSend);
    EXPECT_EQ(run.calls[0].a[0], 0x4444u);  // passed on unchanged
    EXPECT_EQ(run.calls[1].a[0], 0x58u);
    if (c.receive_index > 2) {
      EXPECT_EQ(s.h.read8(kReceiveLog + 2), 0x5Au);
      EXPECT_EQ(run.calls[2].a[0], 0x5Au);
    } else {
      EXPECT_EQ(s.h.read8(kReceiveLog + 2), 0xEEu);
    }
    EXPECT_EQ(s.h.read8(kReceiveLog + 3), c.last_read ? 0x6Cu : 0xEEu);
  }
  Step s;
  s.h.write32(kCardPhase, 2);
  s.h.write32(kCardRemaining, 2);
  const auto report = s.h.call_restarting(kCardStepEngine);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_byte_step_test
