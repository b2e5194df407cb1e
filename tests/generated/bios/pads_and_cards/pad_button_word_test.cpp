// The pad button-word service on the harness: the conversion of one receive
// buffer for each kind of answer, the fill of both halfwords, and the
// set-up's types with the fill, initialisation and start calls stubbed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace pad_button_word_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

constexpr uint32_t kWord = 0x80120000u, kBuffer = 0x80100000u;

std::vector<const HwFunction*> all() { return hw_part("bios/pads_and_cards/pad_button_word"); }

void answer(HwHarness& h, uint32_t buffer, const std::vector<uint8_t>& bytes) { h.write_bytes(buffer, bytes); }

TEST(PadButtonConvert, KnownAnswersBecomeTheHalfword) {
  struct Case {
    const char* name;
    std::vector<uint8_t> buffer;  // status, ID, data bytes
    uint32_t halfword;
  } cases[] = {
      {"digital", {0x00, 0x41, 0xEF, 0xBE}, 0xEFBE},
      {"analog kind, sticks at 16", {0x00, 0x23, 0x12, 0x34, 0x00, 0x10, 0x10}, 0x17F7},
      {"analog kind, sticks at 17", {0x00, 0x23, 0x12, 0x34, 0x00, 0x11, 0x11}, 0x1737},
      {"analog kind, byte 5 only", {0x00, 0x23, 0xFF, 0xFF, 0x00, 0xFF, 0x00}, 0xFFBF},
      {"analog kind, byte 6 only", {0x00, 0x23, 0x00, 0x00, 0x00, 0x00, 0x80}, 0x0747},
      {"other kind", {0x00, 0x73, 0x00, 0x00}, 0xABCD},
      {"ID 0 after the initialisation", {0x00, 0x00, 0x00, 0x00}, 0xABCD},
      {"no answer", {0xFF, 0x41, 0x00, 0x00}, 0xABCD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    std::vector<uint8_t> b = c.buffer;
    b.resize(8, 0);
    answer(h, kBuffer, b);
    h.write32(kWord, 0x5555ABCDu);
    const HwRun run = h.call(kPadConvert, {kWord, kBuffer, 0, 0x13579BDFu});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read16(kWord), c.halfword);
    EXPECT_EQ(h.read16(kWord + 2), 0x5555u);
    EXPECT_EQ(run.reg(a3), 0x13579BDFu);  // a3 survives
  }
}

TEST(PadButtonFill, BothPortsIntoTheWord) {
  HwHarness h(all());
  h.write32(kPadWordPtr, kWord);
  h.write32(kWord, 0);
  answer(h, kPadWordBuffer0, {0x00, 0x41, 0x7F, 0xFE});
  answer(h, kPadWordBuffer1, {0xFF, 0x41, 0x00, 0x00});
  HwRun run = h.call(kPadButtonWordFill);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(h.read32(kWord), 0xFFFF7FFEu);
  EXPECT_EQ(run.reg(v0), 0xFFFF7FFEu);
  answer(h, kPadWordBuffer1, {0x00, 0x41, 0x12, 0x34});
  answer(h, kPadWordBuffer0, {0x00, 0x12, 0x00, 0x00});
  run = h.call(kPadButtonWordFill);
  EXPECT_EQ(run.reg(v0), 0x1234FFFFu);
  const HwRestartReport report = h.call_restarting(kPadButtonWordFill);
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadButtonSetUp, AcceptsTheTwoTypesAlike) {
  struct Case {
    uint32_t type, result, message, message_arg;
  } cases[] = {{0x20000000u, 2, 0xBFC09C88u, kWord},
               {0x20000001u, 2, 0xBFC09C88u, kWord},
               {0x10000001u, 0, 0xBFC09CB0u, kWord},
               {0x20000002u, 0, 0xBFC09CDCu, 0x20000002u},
               {0, 0, 0xBFC09CDCu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    HwHarness h(all());
    for (uint32_t t : {kKernelA0Call3FForwarder, kPadInit, kPadStart}) h.stub(t, 0x77);
    h.stub(kKernelMemoryFill, [](CPUState& cpu) {
      for (uint32_t i = 0; i < cpu.gpr[a2]; i++) cpu.write_byte(cpu.gpr[a0] + i, cpu.gpr[a1]);
    });
    h.write32(kPadWordPtr, 0x11111111u);
    const HwRun run = h.call(kPadButtonWordSetUp, {c.type, kWord, 0x99, 0x98});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls[0].target, kKernelA0Call3FForwarder);
    EXPECT_EQ(run.calls[0].a[0], c.message);
    EXPECT_EQ(run.calls[0].a[1], c.message_arg);
    if (c.result == 0) {
      EXPECT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(h.read32(kPadWordPtr), 0x11111111u);
      continue;
    }
    ASSERT_EQ(run.calls.size(), 5u);
    EXPECT_EQ(run.calls[1].target, kKernelMemoryFill);
    EXPECT_EQ(run.calls[1].a[0], kPadWordBuffer0);
    EXPECT_EQ(run.calls[1].a[1], 0xFFu);
    EXPECT_EQ(run.calls[1].a[2], 34u);
    EXPECT_EQ(run.calls[2].a[0], kPadWordBuffer1);
    EXPECT_EQ(run.calls[3].target, kPadInit);
    EXPECT_EQ(run.calls[3].a[0], kPadWordBuffer0);
    EXPECT_EQ(run.calls[3].a[1], 34u);
    EXPECT_EQ(run.calls[3].a[2], kPadWordBuffer1);
    EXPECT_EQ(run.calls[3].a[3], 34u);
    EXPECT_EQ(run.calls[4].target, kPadStart);
    EXPECT_EQ(h.read32(kPadWordPtr), kWord);
    EXPECT_EQ(h.read8(kPadWordBuffer0 + 33), 0xFFu);
  }
  HwHarness h(all());
  for (uint32_t t : {kKernelA0Call3FForwarder, kKernelMemoryFill, kPadInit, kPadStart}) h.stub(t, 0);
  const HwRestartReport report = h.call_restarting(kPadButtonWordSetUp, {0x20000000u, kWord});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace pad_button_word_test
