// The interrupt manager's call interface (table wrappers and state accessors)
// and the string output over the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace irq_interface_and_string_output_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDispatching = kGameIrqState + 2;
constexpr uint32_t kTable = 0x80120000u, kMaskReg = 0x80121000u;  // a RAM stand-in for the register

std::vector<const HwFunction*> irq_functions() { return test_support::hw_part("game/library/irq_call_interface"); }

TEST(GameLibIrqInterface, WrappersCallTheirTableEntryWithTheCallersArguments) {
  struct Case {
    uint32_t entry, offset;
    bool slot4;
  } cases[] = {{kIrqCallStart, 12, false},
               {kIrqCallSetHandler, 8, false},
               {kIrqCallSetDmaCallback, 4, false},
               {kIrqCallSetFrameCallback, 20, true},
               {kIrqCallSetVblankCallback, 20, false},
               {kIrqCallEntry16, 16, false},
               {kIrqCallEntry24, 24, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(irq_functions());
    h.write32(kGameIrqTablePtr, kTable);
    for (uint32_t off = 0; off < 28; off += 4) {
      h.write32(kTable + off, 0x80130000u + off * 0x100);
      h.stub(0x80130000u + off * 0x100, 0x1000u + off);
    }
    const HwRun run = h.call(c.entry, {0, 0x80140000u, 0x33, 0x44});  // 0: a routine being removed
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, 0x80130000u + c.offset * 0x100);
    EXPECT_EQ(run.reg(v0), 0x1000u + c.offset);
    if (c.slot4) {
      EXPECT_EQ(run.calls[0].a[0], 4u);
      EXPECT_EQ(run.calls[0].a[1], 0u);
    } else {
      EXPECT_EQ(run.calls[0].a[0], 0u);
      EXPECT_EQ(run.calls[0].a[1], 0x80140000u);
    }
    EXPECT_EQ(run.calls[0].a[2], 0x33u);
    EXPECT_EQ(run.calls[0].a[3], 0x44u);
    EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop - 24);
    EXPECT_EQ(h.read32(HwHarness::kStackTop - 24 + 16), HwHarness::kSentinel);
  }
}

TEST(GameLibIrqInterface, AWrapperReadsTheTableAfreshOnEveryCall) {
  HwHarness h(irq_functions());
  h.write32(kGameIrqTablePtr, kTable);
  h.write32(kTable + 12, 0x80130000u);
  h.stub(0x80130000u, 1);
  h.stub(0x80131000u, 2);
  EXPECT_EQ(h.call(kIrqCallStart).reg(v0), 1u);
  h.write32(kTable + 12, 0x80131000u);
  EXPECT_EQ(h.call(kIrqCallStart).reg(v0), 2u);
  const auto report = h.call_restarting(kIrqCallStart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibIrqInterface, MaskAndFlagAccessors) {
  HwHarness h(irq_functions());
  h.write32(kIrqMaskRegisterPtr, kMaskReg);
  h.write16(kMaskReg, 0x070Du);
  h.write16(kDispatching, 1);
  EXPECT_EQ(h.call(kIrqDispatching).reg(v0), 1u);
  h.write16(kDispatching, 0);
  EXPECT_EQ(h.call(kIrqDispatching).reg(v0), 0u);
  EXPECT_EQ(h.call(kIrqMask).reg(v0), 0x070Du);
  const uint32_t old = h.call(kIrqSetMask, {0xFFFF0000u}).reg(v0);  // only the low 16 bits are written
  EXPECT_EQ(old, 0x070Du);
  EXPECT_EQ(h.read16(kMaskReg), 0u);
  EXPECT_EQ(h.call(kIrqSetMask, {old}).reg(v0), 0u);
  EXPECT_EQ(h.read16(kMaskReg), 0x070Du);
}

TEST(GameLibStringOutput, EveryCharacterGoesToTheOutputThenOneFlush) {
  constexpr uint32_t kText = 0x80100000u, kDefault = 0x80011C74u;
  struct Case {
    uint32_t arg;
    std::string text;
    std::vector<uint32_t> chars;
  } cases[] = {{kText, "ab\t", {'a', 'b', '\t'}},
               {kText, "", {}},
               {kText, "\xE9z", {0xFFFFFFE9u, 'z'}},
               {0, "", {'O', 'K'}}};  // the default text
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The default text lies in the executable's image, so it comes with the
    // image rather than as a later store (which the text guard would see).
    test_support::HwHarnessOptions options;
    options.text_words[kDefault] = 0x00004B4Fu;  // "OK"
    HwHarness h(test_support::hw_part("game/library/string_output"), options);
    h.write_string(kText, c.text);
    h.stub(kConsolePutChar, 0);
    h.stub(kConsoleFlush, 0);
    const HwRun run = h.call(kStringOutput, {c.arg});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.chars.size() + 1);
    for (size_t i = 0; i < c.chars.size(); i++) {
      EXPECT_EQ(run.calls[i].target, kConsolePutChar);
      EXPECT_EQ(run.calls[i].a[0], c.chars[i]);
    }
    EXPECT_EQ(run.calls.back().target, kConsoleFlush);
    EXPECT_EQ(run.calls.back().a[0], 0u);
  }
  HwHarness h(test_support::hw_part("game/library/string_output"));
  h.write_string(kText, "xxx");
  h.stub(kConsolePutChar, 0);
  h.stub(kConsoleFlush, 0);
  const auto report = h.call_restarting(kStringOutput, {kText});
  EXPECT_GE(report.restarts, 4u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace irq_interface_and_string_output_test
