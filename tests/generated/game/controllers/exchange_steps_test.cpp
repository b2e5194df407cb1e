// The packet's five steps: the start and its command choice, the command
// byte with the hooks and sub-record commands, the data length from the
// identification byte, the fourth byte's check and allocation, and the data
// phase: the multi-slot head, the other port's reply records, the plain
// bytes with their acknowledge waits, the last answer and the port finish.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace exchange_steps_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kFakeIrq = 0x80100000u, kFakeSio = 0x80100040u;
constexpr uint32_t kRx = 0x800EB080u, kSubs = 0x80110000u, kBuffer = 0x800BE9F0u;
constexpr uint32_t kHookFirst = 0x800A654Cu, kHookSecond = 0x800A6548u, kHookGate = 0x800A6558u;
constexpr uint32_t kRemaining = 0x800A6598u, kChooserResult = 0x800A659Cu, kMultiSlotFlag = 0x800A65A0u;
constexpr uint32_t kHook1 = 0x80120000u, kHook2 = 0x80120100u;
// Stub routines the slots name.
constexpr uint32_t kChooser = 0x80121000u, kTransmit = 0x80121100u, kAllocate = 0x80121200u,
                   kReply = 0x80121300u, kLatch = 0x80121400u, kFinish = 0x80121500u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/exchange_steps"); }

struct Steps {
  Steps() : h(all()) {
    h.write32(kPadLibIStatPtr, kFakeIrq);
    h.write32(kPadLibSioPtr, kFakeSio);
    for (uint32_t i = 0; i < 16; i += 2) h.write16(kFakeSio + i, 0);
    h.write16(kFakeSio + 4, 0x0003);
    h.write16(kFakeSio + 10, 0x1003);
    h.write16(kFakeSio + 14, 0x0088);
    h.write32(kFakeIrq, 0x80);
    h.write32(kPadLibRecordBase, kRecord0);
    h.write32(kPadLibSlotCommandChooser, kChooser);
    h.write32(kPadLibSlotTransmitByte, kTransmit);
    h.write32(kPadLibSlotPowerAllocate, kAllocate);
    h.write32(kPadLibSlotReplyProcess, kReply);
    h.write32(kPadLibSlotCommandLatch, kLatch);
    h.write32(kPadLibSlotPortFinish, kFinish);
    h.write32(kPadLibCurrentPort, 0);
    h.write32(kPadLibFirstPort, 0);
    h.write32(kPadLibMultiSlotRequest, 0);
    h.write32(kPadLibReplyCounters, 0xFFFFFFFFu);
    h.write32(kPadLibReplyCounters + 4, 0xFFFFFFFFu);
    for (uint32_t rec : {kRecord0, kRecord1}) idle(rec);
    for (uint32_t k = 0; k < 4; k++) idle(kSubs + k * kSize);
    h.write32(kRecord0 + kSubRecords, kSubs);
    h.write32(kRecord1 + kSubRecords, kSubs + 0x1000);
    h.write32(kRecord0 + kReplyBuffer, kRx);
    for (uint32_t i = 0; i < 35; i++) h.write8(kRx + i, 0xEE);
    h.write8(kBuffer, 0);
    for (uint32_t t : {kChooser, kAllocate, kReply, kLatch, kFinish, kHook1, kHook2}) h.stub(t, 0);
    h.stub(kTransmit, [](CPUState& c) { c.gpr[2] = 0x1200u | (c.gpr[5] & 0xFFu); });
    h.stub(kPadLibExchangeByte, 0x11);
    h.stub(kPadLibHeaderByte, 0x22);
    h.stub(kSioTimeoutExpired, 1);
  }
  void idle(uint32_t rec) {
    fill_record(h, rec, 0);
    h.write32(rec + kSelf, rec);
    h.write32(rec + kGameBuffer, kBuffer);
  }
  std::vector<std::pair<uint32_t, uint32_t>> calls(const HwRun& run) const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& c : run.calls) out.push_back({c.target, c.a[0]});
    return out;
  }
  HwHarness h;
};

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(PadLibExchangeSteps, StartChoosesTheCommandAndSendsTheFirstByte) {
  Steps s;
  s.h.stub(kChooser, 5);
  const HwRun run = s.h.call(kPadLibStepStart, {kRecord0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x11u);
  EXPECT_EQ(s.calls(run), (Calls{{kChooser, kRecord0}, {kPadLibExchangeByte, kRecord0}}));
  EXPECT_EQ(run.calls[1].a[1], 0xFFFFFFFEu);
  EXPECT_EQ(s.h.read32(kChooserResult), 5u);
  EXPECT_EQ(s.h.read8(kRx), 0u);
}

TEST(PadLibExchangeSteps, CommandAndThirdBytes) {
  struct Case {
    const char* name;
    uint32_t current, gate, chooser, command, multi;
    Calls calls;
    uint32_t byte;
  } cases[] = {
      {"plain poll", 0, 0, 0, 0, 0, {{kPadLibHeaderByte, kRecord0}}, 0x42},
      {"hooks", 0, 1, 0, 0x43, 0, {{kHook1, kRecord0}, {kHook2, 0}, {kPadLibHeaderByte, kRecord0}}, 0x43},
      {"hooks, other port", 1, 1, 0, 0, 0, {{kPadLibHeaderByte, kRecord0}}, 0x42},
      {"sub-records", 0, 0, 1, 0, 0,
       {{kChooser, kSubs}, {kChooser, kSubs + kSize}, {kPadLibHeaderByte, kRecord0}}, 0x42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Steps s;
    s.h.write32(kPadLibCurrentPort, c.current);
    s.h.write32(kHookGate, c.gate);
    s.h.write32(kHookFirst, kHook1);
    s.h.write32(kHookSecond, kHook2);
    s.h.write32(kChooserResult, c.chooser);
    s.h.write8(kRecord0 + kCommand, c.command);
    const HwRun run = s.h.call(kPadLibStepCommand, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    Calls got = s.calls(run);
    if (c.gate && !c.current) got[1].second = 0;  // the second hook gets no argument
    EXPECT_EQ(got, c.calls);
    EXPECT_EQ(run.calls.back().a[1], c.byte);
    EXPECT_EQ(run.reg(v0), 0x22u);
  }
  struct Third {
    uint32_t chooser, command, multi, answer;
    uint32_t byte, result, remaining;
  } thirds[] = {{0, 0, 0, 0x41, 0, 0, 2},  {0, 0, 0, 0x73, 0, 0, 6},         {1, 0, 3, 0x80, 3, 0, 32},
                {0, 0x43, 3, 0xF3, 0, 0, 6}, {0, 0, 0, 0xFFFFFFFEu, 0, 0xFFFFFFFEu, 99}};
  for (const Third& c : thirds) {
    SCOPED_TRACE(c.answer);
    Steps s;
    s.h.write32(kChooserResult, c.chooser);
    s.h.write8(kRecord0 + kCommand, c.command);
    s.h.write32(kPadLibMultiSlotRequest, c.multi);
    s.h.write32(kRemaining, 99);
    s.h.stub(kPadLibHeaderByte, c.answer);
    const HwRun run = s.h.call(kPadLibStepThird, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.calls.back().a[1], c.byte);
    EXPECT_EQ(s.h.read32(kRemaining), c.remaining);
    if (c.chooser) {
      EXPECT_EQ(s.calls(run), (Calls{{kChooser, kSubs + 2 * kSize}, {kChooser, kSubs + 3 * kSize},
                                                 {kPadLibHeaderByte, kRecord0}}));
    }
  }
}

TEST(PadLibExchangeSteps, FourthByteChecksTheReadyAnswer) {
  struct Case {
    const char* name;
    uint32_t multi, id, command, status, answer;
    uint32_t flag, result;
    bool allocated;
  } cases[] = {
      {"ready", 0, 0x41, 0, 0, 0x5A, 0, 0x5A, true},
      {"zero", 0, 0x41, 0, 0, 0x00, 0, 0, true},
      {"bad answer", 0, 0x41, 0, 0, 0xFF, 0, 0xFFFFFFFCu, true},
      {"no acknowledge", 0, 0x41, 0, 0, 0xFFFFFFFEu, 0, 0xFFFFFFFEu, true},
      {"not idle", 0, 0x41, 0x43, 0, 0x5A, 0, 0x5A, false},
      {"no controller", 0, 0x41, 0, 0xFF, 0x5A, 0, 0x5A, false},
      {"multi-slot", 1, 0x80, 0, 0, 0x5A, 1, 0x5A, false},
      {"multi-slot, command", 1, 0x80, 0x43, 0, 0x5A, 0, 0x5A, false},
      {"multi-slot request, pad", 1, 0x41, 0, 0, 0x5A, 0, 0x5A, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Steps s;
    s.h.write32(kPadLibMultiSlotRequest, c.multi);
    s.h.write8(kRx, c.id);
    s.h.write8(kRecord0 + kCommand, c.command);
    s.h.write8(kBuffer, c.status);
    s.h.stub(kPadLibHeaderByte, c.answer);
    const HwRun run = s.h.call(kPadLibStepFourth, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(s.h.read32(kMultiSlotFlag), c.flag);
    Calls expected;
    if (c.allocated) expected.push_back({kAllocate, kRecord0});
    expected.push_back({kTransmit, kRecord0});
    expected.push_back({kPadLibHeaderByte, kRecord0});
    EXPECT_EQ(s.calls(run), expected);
    EXPECT_EQ(run.calls[c.allocated ? 1 : 0].a[1], c.flag);
    EXPECT_EQ(run.calls.back().a[1], c.flag);  // the provider's low byte
  }
}

// The data phase of a plain pad: the other port's records between the bytes,
// an acknowledge wait after each byte at the normal rate, the last answer
// stored at the reply index, the port finished with 0.
TEST(PadLibExchangeSteps, DataPhaseOfAPlainPad) {
  struct Case {
    const char* name;
    uint32_t remaining, other_counter, baud;
    Calls calls;
    uint32_t counter_after, acks;
  } cases[] = {
      {"two bytes", 3, 0xFFFFFFFFu, 0x88,
       {{kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0}, {kTransmit, kRecord0},
        {kPadLibExchangeByte, kRecord0}, {kFinish, 0}},
       0xFFFFFFFFu, 2},
      {"one byte left", 1, 0, 0x88, {{kFinish, 0}}, 0, 0},
      {"other port's reply", 3, 0, 0x88,
       {{kReply, kRecord1}, {kLatch, kRecord1}, {kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0},
        {kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0}, {kFinish, 0}},
       0xFFFFFFFFu, 2},
      {"sub-records 4, 3, 1", 6, 4, 0x88,
       {{kReply, kSubs + 0x1000 + 3 * kSize}, {kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0},
        {kReply, kSubs + 0x1000 + 2 * kSize}, {kReply, kSubs + 0x1000 + kSize}, {kTransmit, kRecord0},
        {kPadLibExchangeByte, kRecord0}, {kReply, kSubs + 0x1000}, {kReply, kRecord1}, {kLatch, kRecord1},
        {kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0}, {kTransmit, kRecord0},
        {kPadLibExchangeByte, kRecord0}, {kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0}, {kFinish, 0}},
       0xFFFFFFFFu, 5},
      // A counter of 2 is never moved on: sub-record 1 is processed again before every byte.
      {"counter 2 left alone", 3, 2, 0x88,
       {{kReply, kSubs + 0x1000 + kSize}, {kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0},
        {kReply, kSubs + 0x1000 + kSize}, {kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0}, {kFinish, 0}},
       2, 2},
      {"fast rate", 3, 0xFFFFFFFFu, 0x22,
       {{kTransmit, kRecord0}, {kPadLibExchangeByte, kRecord0}, {kTransmit, kRecord0},
        {kPadLibExchangeByte, kRecord0}, {kFinish, 0}},
       0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Steps s;
    s.h.write32(kRemaining, c.remaining);
    s.h.write32(kPadLibReplyCounters + 4, c.other_counter);
    s.h.write16(kFakeSio + 14, c.baud);
    s.h.write8(kFakeSio, 0x9C);
    s.h.write8(kRecord0 + kReplyIndex, 6);
    s.h.write32(kMultiSlotFlag, 0);
    uint32_t acks = 0;
    s.h.stub(kPadLibExchangeByte, [&](CPUState& cpu) {
      if (s.h.read32(kFakeIrq) == 0xFFFFFF7Fu) acks++;
      s.h.write32(kFakeIrq, 0x80);
      cpu.gpr[2] = 0x11;
    });
    const HwRun run = s.h.call(kPadLibStepData, {kRecord0});
    if (s.h.read32(kFakeIrq) == 0xFFFFFF7Fu) acks++;
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(s.calls(run), c.calls);
    EXPECT_EQ(s.h.read32(kPadLibReplyCounters + 4), c.counter_after);
    EXPECT_EQ(acks, c.acks);
    EXPECT_EQ(s.h.read8(kRx + 6), 0x9Cu);
    EXPECT_EQ(s.h.read8(kRecord0 + kReplyIndex), 7u);
    for (const auto& call : run.calls)
      if (call.target == kTransmit || call.target == kPadLibExchangeByte) {
        EXPECT_EQ(call.a[1] & 0xFFu, 0u);
      }
  }
  // Restarted at the fast rate: no acknowledge wait reads the moving counter.
  Steps s;
  s.h.write32(kRemaining, 4);
  s.h.write16(kFakeSio + 14, 0x22);
  const auto report = s.h.call_restarting(kPadLibStepData, {kRecord0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The multi-slot head: four sub-records allocated, the head bytes through
// the header-byte routine with 1 as the provider's argument.
TEST(PadLibExchangeSteps, DataPhaseMultiSlotHeadAndFailures) {
  {
    Steps s;
    s.h.write32(kMultiSlotFlag, 1);
    s.h.write32(kRemaining, 3);
    s.h.write8(kSubs + kSize + kCommand, 0x43);  // sub-record 1 not idle
    const HwRun run = s.h.call(kPadLibStepData, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(s.calls(run), (Calls{{kAllocate, kRecord0},
                                   {kTransmit, kRecord0},
                                   {kPadLibHeaderByte, kRecord0},
                                   {kAllocate, kSubs},
                                   {kTransmit, kRecord0},
                                   {kPadLibHeaderByte, kRecord0},
                                   {kFinish, 0}}));
    EXPECT_EQ(run.calls[1].a[1], 1u);
    EXPECT_EQ(run.calls[2].a[1], 1u);
    EXPECT_EQ(static_cast<int32_t>(s.h.read32(kRemaining)), -1);
  }
  struct Failure {
    const char* name;
    uint32_t exchange, status;
    uint32_t result, remaining;
  } failures[] = {{"no acknowledge interrupt", 0xFFFFFFECu, 0x0003, 0xFFFFFFECu, 2},
                  {"acknowledge line held", 0x11, 0x0083, 0xFFFFFFFDu, 2}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    Steps s;
    s.h.write32(kRemaining, 3);
    s.h.write32(kMultiSlotFlag, 0);
    s.h.stub(kPadLibExchangeByte, f.exchange);
    s.h.write16(kFakeSio + 4, f.status);
    const HwRun run = s.h.call(kPadLibStepData, {kRecord0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), f.result);
    EXPECT_EQ(s.h.read32(kRemaining), f.remaining);
    EXPECT_NE(run.calls.back().target, kFinish);
    EXPECT_EQ(s.h.read8(kRx + 6), 0xEEu);
  }
}

}  // namespace exchange_steps_test
