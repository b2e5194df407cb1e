// The boot configuration's helpers: the white-space classes, the bounded
// compare's stops and signed differences, and the setter's and getter's
// argument pairing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace boot_configuration_test {

using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() {
  return {kernel_listing::registered("VedoDAZU_func_1FC0699C"), kernel_listing::registered("VedoDAZU_func_1FC069B8"),
          kernel_listing::registered("VedoDAZU_func_1FC073E0"), kernel_listing::registered("VedoDAZU_func_1FC073F8")};
}

TEST(BootConfiguration, EveryRoutineIsRegisteredAndAccepted) {
  HwHarness h(all());
  for (const HwFunction* f : all()) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
  }
}

TEST(BootConfiguration, WhiteSpaceIsBlankAndTabToCarriageReturn) {
  HwHarness h(all());
  for (uint32_t c = 0; c < 0x100; c++) {
    const HwRun run = h.call(0xBFC0699Cu, {c});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], (c == 0x20 || (c >= 9 && c <= 13)) ? 1u : 0u) << c;
  }
  EXPECT_EQ(h.call(0xBFC0699Cu, {0xFFFFFFFFu}).cpu.gpr[2], 0u);  // a sign-extended byte
}

TEST(BootConfiguration, BoundedCompareStopsAtTheLengthOrACommonZero) {
  struct Case {
    const char *x, *y;
    uint32_t n;
    int32_t result;
  } cases[] = {
      {"EVENT", "EVENT", 5, 0},  {"EVENTX", "EVENT", 5, 0},  {"EVENT", "EVENT", 100, 0},
      {"ABC", "ABD", 3, 'C' - 'D'}, {"ABC", "ABD", 2, 0},     {"AB", "ABC", 3, -'C'},
      {"x", "y", 0, 0},          {"\x80", "a", 1, -128 - 'a'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " / " << c.y << " / " << c.n);
    HwHarness h(all());
    const uint32_t x = 0x80120000u, y = 0x80121000u;
    for (uint32_t i = 0; i <= std::strlen(c.x); i++) h.write8(x + i, static_cast<uint8_t>(c.x[i]));
    for (uint32_t i = 0; i <= std::strlen(c.y); i++) h.write8(y + i, static_cast<uint8_t>(c.y[i]));
    const HwRun run = h.call(0xBFC069B8u, {x, y, c.n});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int32_t>(run.cpu.gpr[2]), c.result);
    EXPECT_TRUE(h.call_restarting(0xBFC069B8u, {x, y, c.n}).differences.empty());
  }
}

TEST(BootConfiguration, SetterAndGetterPairTheirArguments) {
  HwHarness h(all());
  ASSERT_TRUE(h.call(0xBFC073E0u, {0xE1u, 0x71u, 0x801FFF00u}).completed);
  EXPECT_EQ(h.read32(0xAE88u), 0x71u);  // threads from a1
  EXPECT_EQ(h.read32(0xAE8Cu), 0xE1u);  // events from a0
  EXPECT_EQ(h.read32(0xAE90u), 0x801FFF00u);
  ASSERT_TRUE(h.call(0xBFC073F8u, {0x80120000u, 0x80120004u, 0x80120008u}).completed);
  EXPECT_EQ(h.read32(0x80120000u), 0xE1u);
  EXPECT_EQ(h.read32(0x80120004u), 0x71u);
  EXPECT_EQ(h.read32(0x80120008u), 0x801FFF00u);
}

}  // namespace boot_configuration_test
