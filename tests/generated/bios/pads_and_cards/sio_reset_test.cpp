// The SIO0 reset and the vertical-blank test routine on the harness: the
// register writes in order with the delays between the select pulses, the
// change acknowledgement cleared, and the test routine's answer for each
// combination of the vertical-blank bits in I_MASK and I_STAT.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"
#include "tests/support/hw_sio.h"

namespace sio_reset_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

std::vector<const HwFunction*> all() { return hw_part("bios/pads_and_cards/sio_reset"); }

TEST(SioReset, ResetsProgramsAndPulsesEachPortsSelect) {
  HwHarness h(all());
  h.stub(kSioDelay, 0);
  h.write32(kCardTransferFlag, 0x1234);
  const HwRun run = h.call(kSioReset);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0u);
  struct Write {
    uint32_t addr, value;
  } expected[] = {{0x1F80104Au, 0x40}, {0x1F80104Eu, 0x88}, {0x1F801048u, 0x0D}, {0x1F80104Au, 0},
                  {0x1F80104Au, 0x0002}, {0x1F80104Au, 0x2002}, {0x1F80104Au, 0}};
  ASSERT_EQ(run.io_writes.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.io_writes[i].addr & 0x1FFFFFFFu, expected[i].addr);
    EXPECT_EQ(run.io_writes[i].value, expected[i].value);
    EXPECT_EQ(run.io_writes[i].width, 2u);
  }
  std::vector<uint32_t> delays;
  for (const HwStubCall& c : run.calls)
    if (c.target == kSioDelay) delays.push_back(c.a[0]);
  EXPECT_EQ(delays, (std::vector<uint32_t>{10, 10, 10}));
  EXPECT_EQ(h.read32(kCardTransferFlag), 0u);
  EXPECT_EQ(hw_sio_control(), 0u);
  const HwRestartReport report = h.call_restarting(kSioReset);
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(PadVblankTest, AnswersWhetherTheVerticalBlankIsEnabledAndPending) {
  struct Case {
    uint32_t mask, status, result;
  } cases[] = {{1, 1, 1}, {0x81, 0xFF, 1}, {1, 0, 0}, {0, 1, 0}, {0xFE, 0xFF, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SCOPED_TRACE(c.status);
    HwQuietInterrupts quiet;
    HwHarness h(all());
    hw_set_interrupt_mask(c.mask);
    hw_set_interrupt_status(c.status);
    const HwRun run = h.call(kPadVblankTest);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_TRUE(run.io_writes.empty());
    EXPECT_EQ(hw_interrupt_status(), c.status);
  }
}

}  // namespace sio_reset_test
