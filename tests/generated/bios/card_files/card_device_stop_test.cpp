// The card device's second stop routine on the harness: its two prints, the
// caller's return address as the first one's third argument, the frame it
// leaves, the debug break store and the spin that still passes safe points.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_machine.h"

namespace card_device_stop_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;

TEST(CardDeviceStop2, PrintsTheCallerAndSpins) {
  uint32_t loops = 0;
  HwHarnessOptions o;
  o.on_safe_point = [&](uint32_t, uint32_t pc) {
    if (pc == 0xBFC0258Cu && ++loops == 3) test_support::hw_resume_at(HwHarness::kSentinel);
  };
  HwHarness h(hw_part("bios/card_files/card_device_stop"), o);
  h.stub(kDebugPrint, [](CPUState& c) { c.gpr[a1] = 0xABCD; });
  const HwRun run = h.call(kCardDeviceStop2, {1, 2, 3, 4});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].a[0], 0xBFC09690u);
  EXPECT_EQ(run.calls[0].a[1], 0xBFC096C8u);
  EXPECT_EQ(run.calls[0].a[2], HwHarness::kSentinel);
  EXPECT_EQ(run.calls[1].a[0], 0xBFC09670u);
  EXPECT_EQ(run.calls[1].a[1], 0xABCDu);  // what the first print left
  EXPECT_EQ(run.calls[1].ra, 0xBFC02584u);
  EXPECT_EQ(loops, 3u);
  ASSERT_EQ(run.io_writes.size(), 1u);
  EXPECT_EQ(run.io_writes[0].addr & 0x1FFFFFFFu, co::kDebugBreak);
  EXPECT_EQ(run.io_writes[0].value, 0u);
  EXPECT_EQ(h.read32(HwHarness::kStackTop - 24 + 20), HwHarness::kSentinel);
}

}  // namespace card_device_stop_test
