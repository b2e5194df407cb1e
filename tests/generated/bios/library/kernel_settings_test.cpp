// The kernel setting setters and the serial-port handler installers: each
// setter's word and registers; an installer's port index (rounding toward
// zero, unbounded), its refusals that write nothing (a busy port, a sector
// above 0x400), the words it writes and the state byte that makes the port
// busy; the third kind's zero sector and buffer; the getter of the port
// argument serviced last.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace kernel_settings_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/library/kernel_settings"); }

TEST(LibKernelSettings, EachSetterStoresItsWord) {
  struct Case {
    uint32_t setter, word, value, v0, v1;
  } const cases[] = {{kSetCardNoAcknowledge, kCardSettingNoAcknowledge, 1, 0x10000, 1},
                     {kSetCardPortKept, kCardSettingPortKept, 1, 0x10000, 1},
                     {kSetCardAltPath, kCardSettingAltPath, 1, 0x10000, 1},
                     {kSetCardExtraCall, kCardSettingExtraCall, 1, 0x10000, 1},
                     {kClearCardExtraCall, kCardSettingExtraCall, 0, 0x10000, 0x77},  // v1 left alone
                     {kSetCardTransferFlag, kCardTransferFlag, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    HwHarness h(all());
    h.write32(c.word, 0x5A5A5A5Au);
    h.cpu().gpr[v1] = 0x77;
    const HwRun run = h.call(c.setter);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(c.word), c.value);
    EXPECT_EQ(run.reg(v0), c.v0);
    EXPECT_EQ(run.reg(v1), c.v1);
  }
  HwHarness h(all());
  h.call(kSetCardExtraCall);
  h.call(kClearCardExtraCall);
  EXPECT_EQ(h.read32(kCardSettingExtraCall), 0u);
}

constexpr uint32_t kBuffer = 0x80100000u;

// The port words of both ports, and the step word, with a pattern first.
void mark(HwHarness& h) {
  for (uint32_t a = kPortSectorWords; a < kCurrentPort + 4; a += 4) h.write32(a, 0xEEEEEEEEu);
}
std::vector<uint32_t> words(HwHarness& h) {
  std::vector<uint32_t> out;
  for (uint32_t a = kPortSectorWords; a < kCurrentPort + 4; a += 4) out.push_back(h.read32(a));
  return out;
}

TEST(LibKernelSettings, InstallersStartATransferOnAFreePort) {
  struct Case {
    uint32_t installer, port, index, handler, state;
  } const cases[] = {
      {kInstallFirstTransfer, 0x00, 0, kFirstTransferHandler, 2},
      {kInstallFirstTransfer, 0x10, 1, kFirstTransferHandler, 2},
      {kInstallSecondTransfer, 0x1F, 1, kSecondTransferHandler, 4},
      {kInstallSecondTransfer, 0xFFFFFFFFu, 0, kSecondTransferHandler, 4},  // rounds toward zero
      {kInstallThirdTransfer, 0x10, 1, kThirdTransferHandler, 0},
      {kInstallThirdTransfer, 0xFFFFFFF1u, 0, kThirdTransferHandler, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.installer << " port " << c.port);
    HwHarness h(all());
    mark(h);
    h.write8(kPortStateBytes + c.index, 0x21);  // bit 0: free
    const HwRun run = h.call(c.installer, {c.port, 0x400, kBuffer});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1u);
    const bool third = c.installer == kInstallThirdTransfer;
    EXPECT_EQ(h.read32(kTransferStep), 0u);
    EXPECT_EQ(h.read32(kPortArgumentWords + 4 * c.index), c.port);
    EXPECT_EQ(h.read32(kPortBufferWords + 4 * c.index), third ? 0u : kBuffer);
    EXPECT_EQ(h.read32(kPortHandlerWords + 4 * c.index), c.handler);
    EXPECT_EQ(h.read32(kPortSectorWords + 4 * c.index), third ? 0u : 0x400u);
    EXPECT_EQ(h.read8(kPortStateBytes + c.index), c.state);
    const uint32_t other = 1 - c.index;
    EXPECT_EQ(h.read32(kPortArgumentWords + 4 * other), 0xEEEEEEEEu) << "the other port untouched";
    EXPECT_EQ(h.read8(kPortStateBytes + other), 0xEEu);
  }
}

TEST(LibKernelSettings, RefusalsWriteNothing) {
  struct Case {
    uint32_t installer, state, sector;
  } const cases[] = {{kInstallFirstTransfer, 2, 0},     {kInstallFirstTransfer, 4, 0},
                     {kInstallSecondTransfer, 0, 0},    {kInstallFirstTransfer, 1, 0x401},
                     {kInstallSecondTransfer, 1, 0xFFFFFFFFu}, {kInstallThirdTransfer, 0x20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.installer << " state " << c.state << " sector " << c.sector);
    HwHarness h(all());
    mark(h);
    h.write8(kPortStateBytes, c.state);
    const std::vector<uint32_t> before = words(h);
    const HwRun run = h.call(c.installer, {0, c.sector, kBuffer});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(words(h), before);
  }
  // The third kind ignores the sector: 0x401 is no refusal there.
  HwHarness h(all());
  h.write8(kPortStateBytes, 1);
  EXPECT_EQ(h.call(kInstallThirdTransfer, {0, 0x401, kBuffer}).reg(v0), 1u);
}

// A port of 0x20 or more indexes past the two-entry arrays: no bound.
TEST(LibKernelSettings, ThePortIndexIsNotBounded) {
  HwHarness h(all());
  mark(h);
  h.write8(kPortStateBytes + 2, 1);
  const HwRun run = h.call(kInstallFirstTransfer, {0x20, 7, kBuffer});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(h.read32(kPortArgumentWords + 8), 0x20u) << "over the first port's handler word";
  EXPECT_EQ(h.read8(kPortStateBytes + 2), 2u);
}

TEST(LibKernelSettings, TheGetterReadsTheCurrentPortsArgument) {
  HwHarness h(all());
  h.write32(kPortArgumentWords, 0x00);
  h.write32(kPortArgumentWords + 4, 0x10);
  for (uint32_t port : {0u, 1u}) {
    h.write32(kCurrentPort, port);
    EXPECT_EQ(h.call(kCurrentPortArgument).reg(v0), 0x10u * port);
  }
}

TEST(LibKernelSettings, RestartsEndTheSame) {
  for (uint32_t installer : {kInstallFirstTransfer, kInstallSecondTransfer, kInstallThirdTransfer}) {
    HwHarness h(all());
    h.write8(kPortStateBytes + 1, 1);
    const auto rep = h.call_restarting(installer, {0xFFFFFFF0u + 0x20u, 3, kBuffer});
    EXPECT_GE(rep.restarts, 1u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace kernel_settings_test
