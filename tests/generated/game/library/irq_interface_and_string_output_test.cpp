// The interrupt manager's call interface (table wrappers and state accessors)
// and the string output over the console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace irq_interface_and_string_output_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kIrqTablePtr = 0x800A56B8u, kDispatching = 0x800A4632u, kMaskRegPtr = 0x800A56C0u;
constexpr uint32_t kTable = 0x80120000u, kMaskReg = 0x80121000u;  // a RAM stand-in for the register

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> irq_functions() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_80084A10", "func_80084A40", "func_80084A70", "func_80084AA0", "func_80084AD4",
                        "func_80084B04", "func_80084B34", "func_80084B64", "func_80084B74", "func_80084B8C"})
    v.push_back(registered(n));
  return v;
}

TEST(GameLibIrqInterface, EveryFunctionIsRegisteredAndAccepted) {
  auto fns = irq_functions();
  fns.push_back(registered("func_80084600"));
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameLibIrqInterface, WrappersCallTheirTableEntryWithTheCallersArguments) {
  struct Case {
    uint32_t entry, offset;
    bool slot4;
  } cases[] = {{0x80084A10u, 12, false}, {0x80084A40u, 8, false},  {0x80084A70u, 4, false}, {0x80084AA0u, 20, true},
               {0x80084AD4u, 20, false}, {0x80084B04u, 16, false}, {0x80084B34u, 24, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(irq_functions());
    h.write32(kIrqTablePtr, kTable);
    for (uint32_t off = 0; off < 28; off += 4) {
      h.write32(kTable + off, 0x80130000u + off * 0x100);
      h.stub(0x80130000u + off * 0x100, 0x1000u + off);
    }
    const HwRun run = h.call(c.entry, {0, 0x80140000u, 0x33, 0x44});  // 0: a routine being removed
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, 0x80130000u + c.offset * 0x100);
    EXPECT_EQ(run.cpu.gpr[2], 0x1000u + c.offset);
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
  h.write32(kIrqTablePtr, kTable);
  h.write32(kTable + 12, 0x80130000u);
  h.stub(0x80130000u, 1);
  h.stub(0x80131000u, 2);
  EXPECT_EQ(h.call(0x80084A10u).cpu.gpr[2], 1u);
  h.write32(kTable + 12, 0x80131000u);
  EXPECT_EQ(h.call(0x80084A10u).cpu.gpr[2], 2u);
  const auto report = h.call_restarting(0x80084A10u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameLibIrqInterface, MaskAndFlagAccessors) {
  HwHarness h(irq_functions());
  h.write32(kMaskRegPtr, kMaskReg);
  h.write16(kMaskReg, 0x070Du);
  h.write16(kDispatching, 1);
  EXPECT_EQ(h.call(0x80084B64u).cpu.gpr[2], 1u);
  h.write16(kDispatching, 0);
  EXPECT_EQ(h.call(0x80084B64u).cpu.gpr[2], 0u);
  EXPECT_EQ(h.call(0x80084B74u).cpu.gpr[2], 0x070Du);
  const uint32_t old = h.call(0x80084B8Cu, {0xFFFF0000u}).cpu.gpr[2];  // only the low 16 bits are written
  EXPECT_EQ(old, 0x070Du);
  EXPECT_EQ(h.read16(kMaskReg), 0u);
  EXPECT_EQ(h.call(0x80084B8Cu, {old}).cpu.gpr[2], 0u);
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
    HwHarness h({registered("func_80084600")}, options);
    for (size_t i = 0; i <= c.text.size(); i++)
      h.write8(kText + static_cast<uint32_t>(i), i < c.text.size() ? static_cast<uint8_t>(c.text[i]) : 0);
    h.stub(0x80079060u, 0);
    h.stub(0x8007915Cu, 0);
    const HwRun run = h.call(0x80084600u, {c.arg});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.chars.size() + 1);
    for (size_t i = 0; i < c.chars.size(); i++) {
      EXPECT_EQ(run.calls[i].target, 0x80079060u);
      EXPECT_EQ(run.calls[i].a[0], c.chars[i]);
    }
    EXPECT_EQ(run.calls.back().target, 0x8007915Cu);
    EXPECT_EQ(run.calls.back().a[0], 0u);
  }
  HwHarness h({registered("func_80084600")});
  for (uint32_t i = 0; i < 4; i++) h.write8(kText + i, i < 3 ? 'x' : 0);
  h.stub(0x80079060u, 0);
  h.stub(0x8007915Cu, 0);
  const auto report = h.call_restarting(0x80084600u, {kText});
  EXPECT_GE(report.restarts, 4u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace irq_interface_and_string_output_test
